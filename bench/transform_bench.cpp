// The cost of a transform on the read path: reading 10 million points
// through the read opener with no transform and with "-translate_z 0.1
// -scale_z 1.0001", side by side in the same run, from an uncompressed LAS
// file (where reading is little more than a copy, so the transform's share
// is largest) and from the same points compressed. The target is at most
// 25% more time with the transform.
//
// The files are written into the temporary folder before the benchmarks run
// and deleted afterwards.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "compression/qopack.h"
#include "io/lasreader.h"
#include "io/lasreader_las.h"
#include "io/lasreadopener.h"
#include "io/laswriter_las.h"

namespace {

constexpr uint32_t points_per_file = 10000000;

std::string file_name;
std::string compressed_name;

bool write_file() {
  LASheader header;
  header.point_data_format = 1;
  header.point_data_record_length = LASitem::base_size(1);
  header.number_of_point_records = points_per_file;
  header.x_scale_factor = header.y_scale_factor = header.z_scale_factor = 0.01;
  header.min_x = header.min_y = header.min_z = 0.0;
  header.max_x = header.max_y = header.max_z = 1e4;
  LASwriterLAS writer;
  if (!writer.open(file_name.c_str(), &header)) return false;
  LASpoint point;
  if (!point.init(&header, header.point_data_format, header.point_data_record_length, &header)) return false;
  for (uint32_t i = 0; i < points_per_file; i++) {
    point.X = static_cast<int32_t>(i % 1000000);
    point.Y = static_cast<int32_t>(i / 10);
    point.Z = static_cast<int32_t>((i * 2654435761u) >> 12);
    point.intensity = static_cast<uint16_t>(i);
    point.gps_time = i * 1e-5;
    point.return_number = 1 + i % 3;
    point.number_of_returns = 3;
    point.classification = i % 32;
    if (!writer.write_point(&point)) return false;
  }
  return writer.close() > 0;
}

bool compress_file() {
  LASreaderLAS reader;
  LASwriterLAS writer;
  if (!reader.open(file_name.c_str()) ||
      !writer.open(compressed_name.c_str(), &reader.header, Qopack::COMPRESSOR_POINTWISE_CHUNKED)) {
    return false;
  }
  while (reader.read_point()) {
    if (!writer.write_point(&reader.point)) return false;
  }
  return writer.close() > 0;
}

// Reads the file through a read opener given `options` (none, or the
// transform), as the run does: z decoded, every point delivered.
void BM_ReadThroughOpener(benchmark::State& state) {
  const bool compressed = state.range(1) == 1;
  std::vector<std::string> storage = {"bench", "-i", compressed ? compressed_name : file_name};
  if (state.range(0) == 1) {
    for (const char* o : {"-translate_z", "0.1", "-scale_z", "1.0001"}) storage.emplace_back(o);
  }
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(&s[0]);
  LASreadOpener opener;
  if (!opener.parse(static_cast<int>(argv.size()), argv.data())) {
    state.SkipWithError("cannot parse the options");
    return;
  }
  opener.set_decompress_selective(1);
  int64_t points = 0;
  for (auto _ : state) {
    opener.reset();
    std::unique_ptr<LASreader> reader(opener.open());
    if (!reader) {
      state.SkipWithError("cannot open the benchmark file");
      return;
    }
    int64_t sum = 0;
    while (reader->read_point()) sum += reader->point.Z;
    benchmark::DoNotOptimize(sum);
    points += reader->p_count;
    reader->close();
  }
  state.SetItemsProcessed(points);
  state.SetLabel(std::string(compressed ? "qpk, " : "las, ") +
                 (state.range(0) == 1 ? "-translate_z 0.1 -scale_z 1.0001" : "no transform"));
}

// Arguments: transform (0 none, 1 translate and scale), file (0 LAS, 1 QPK).
BENCHMARK(BM_ReadThroughOpener)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* tmp = getenv("TMPDIR");
  const std::string folder = tmp && *tmp ? tmp : "/tmp";
  const std::string stem = folder + "/transform_bench_" + std::to_string(static_cast<long>(getpid()));
  file_name = stem + ".las";
  compressed_name = stem + ".qpk";
  if (!write_file() || !compress_file()) {
    fprintf(stderr, "cannot write %s or %s\n", file_name.c_str(), compressed_name.c_str());
    remove(file_name.c_str());
    remove(compressed_name.c_str());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  remove(file_name.c_str());
  remove(compressed_name.c_str());
  return 0;
}
