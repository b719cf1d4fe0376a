// The per-point cost of filtering, against the same work without a filter:
// - 10M point records held in memory are moved into a LASpoint one by one,
//   as a reader does, and then asked to the filter;
// - a 10M-point LAS file (written into the temporary folder before the
//   benchmarks run and deleted afterwards) is read through the reader base,
//   which asks the filter about every point it reads.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "filters/lasfilter.h"
#include "las/lasheader.h"
#include "las/laspoint.h"
#include "las/lasquantizer.h"
#include "io/lasreader_las.h"
#include "io/laswriter_las.h"

namespace {

// 10,000,000 records of 28 bytes each hold 280,000,000 bytes in memory.
constexpr int64_t point_count = 10000000;
constexpr uint8_t point_format = 1;      // POINT10 and GPS time
// 28 bytes is 20 for POINT10 and 8 for GPS time, which is format 1.
constexpr uint16_t record_bytes = 28;

// A 1 km tile at scale 0.01 with 10 points per square metre: classes 1 to
// 9 (a ninth of them class 2), up to four returns per pulse, z from 0 to 200.
const std::vector<uint8_t>& records() {
  // The static lambda builds the records once. BM_FilterPoints and write_las_file share them. If
  // the point cannot be set up, the result is an empty vector, which callers check.
  static const std::vector<uint8_t> bytes = [] {
    LASquantizer quantizer;
    LASpoint point;
    if (!point.init(&quantizer, point_format, record_bytes)) return std::vector<uint8_t>();
    std::vector<uint8_t> all(static_cast<size_t>(point_count) * record_bytes);
    uint32_t state = 12345;
    for (int64_t i = 0; i < point_count; i++) {
      // A 32-bit linear congruential step. The multiply and add wrap modulo 2^32.
      state = state * 1103515245u + 12345u;
      // X takes 0 to 99,999 integer units from bits 8 and up of the state.
      point.X = static_cast<int32_t>((state >> 8) % 100000);
      const uint32_t state_y = state * 1103515245u + 12345u;
      point.Y = static_cast<int32_t>((state_y >> 8) % 100000);
      // Z takes 0 to 19,999 units.
      point.Z = static_cast<int32_t>((state >> 4) % 20000);
      point.intensity = static_cast<uint16_t>(state >> 16);
      // Each point has 1 to 4 returns, and its return number is 1 up to that count.
      point.number_of_returns = static_cast<uint8_t>(1 + (state >> 20) % 4);
      point.return_number = static_cast<uint8_t>(1 + (state >> 24) % point.number_of_returns);
      // Classes 1 to 9, each from the same bits of the state, so each class takes about a ninth.
      point.classification = static_cast<uint8_t>(1 + (state >> 12) % 9);
      point.gps_time = i * 1e-5;
      // copy_to packs the point into its 28-byte slot.
      point.copy_to(&all[static_cast<size_t>(i) * record_bytes]);
    }
    return all;
  }();
  return bytes;
}

// The benchmark argument indexes this list. Entry 0 is empty and times the unfiltered path as the
// baseline.
const char* const filter_options[] = {"", "-keep_class 2", "-keep_class 2 8 -keep_first -drop_z_above 150",
                                      "-thin_with_grid 1.0"};

void BM_FilterPoints(benchmark::State& state) {
  const std::string options = filter_options[state.range(0)];
  const std::vector<uint8_t>& bytes = records();
  LASquantizer quantizer;
  LASpoint point;
  if (bytes.empty() || !point.init(&quantizer, point_format, record_bytes)) {
    state.SkipWithError("point init failed");
    return;
  }
  std::unique_ptr<LASfilter> filter;
  if (!options.empty()) {
    filter = std::make_unique<LASfilter>();
    // A parse that succeeds with no criteria is treated as a failure too. Otherwise it would time
    // the unfiltered path under a filter's label.
    if (!filter->parse(options) || filter->get_number_of_criteria() == 0) {
      state.SkipWithError("filter parse failed");
      return;
    }
  }
  int64_t kept = 0;
  for (auto _ : state) {
    // The filter is reset before each pass, so anything a filter keeps from point to point does
    // not carry into the next pass.
    if (filter) filter->reset();
    kept = 0;
    const uint8_t* record = bytes.data();
    for (int64_t i = 0; i < point_count; i++, record += record_bytes) {
      // copy_from unpacks the record into the LASpoint, as a reader does for each point it reads.
      point.copy_from(record);
      if (filter && filter->rejects(&point)) continue;
      kept++;
    }
    benchmark::DoNotOptimize(kept);
  }
  state.SetLabel(options.empty() ? "no filter" : options);
  // Counts from the final pass are reported. The input is fixed, so every pass keeps the same
  // number.
  state.counters["kept"] = static_cast<double>(kept);
  state.SetItemsProcessed(state.iterations() * point_count);
}

// main sets this before the file is written and before any benchmark runs.
std::string las_file_name;

// The in-memory records as a LAS 1.2 file of point format 1.
bool write_las_file() {
  const std::vector<uint8_t>& bytes = records();
  if (bytes.empty()) return false;
  LASheader header;
  header.version_minor = 2;
  // 227 bytes is the LAS 1.2 header. With the point data offset equal to it, the points follow the
  // header directly.
  header.header_size = 227;
  header.offset_to_point_data = 227;
  header.point_data_format = point_format;
  header.point_data_record_length = record_bytes;
  // 10,000,000 fits in the 32-bit legacy count, so both counts can hold it.
  header.number_of_point_records = static_cast<uint32_t>(point_count);
  header.extended_number_of_point_records = point_count;
  header.min_x = header.min_y = header.min_z = 0.0;
  header.max_x = header.max_y = 1000.0;
  header.max_z = 200.0;
  LASwriterLAS writer;
  if (!writer.open(las_file_name.c_str(), &header)) return false;
  LASpoint point;
  if (!point.init(&header, point_format, record_bytes, &header)) return false;
  for (int64_t i = 0; i < point_count; i++) {
    point.copy_from(&bytes[static_cast<size_t>(i) * record_bytes]);
    if (!writer.write_point(&point)) return false;
  }
  // Writing counts as a success only when close() returns a positive value.
  return writer.close() > 0;
}

void BM_ReadLASFiltered(benchmark::State& state) {
  const std::string options = filter_options[state.range(0)];
  std::unique_ptr<LASfilter> filter;
  if (!options.empty()) {
    filter = std::make_unique<LASfilter>();
    if (!filter->parse(options) || filter->get_number_of_criteria() == 0) {
      state.SkipWithError("filter parse failed");
      return;
    }
  }
  int64_t read = 0;
  int64_t kept = 0;
  for (auto _ : state) {
    LASreaderLAS reader;
    if (!reader.open(las_file_name.c_str())) {
      state.SkipWithError("cannot open the benchmark file");
      return;
    }
    if (filter) {
      filter->reset();
      // The filter is attached after open and before the first read_point, so every point read is
      // asked about.
      reader.set_filter(filter.get());
    }
    kept = 0;
    while (reader.read_point()) kept++;
    // p_count is summed over passes, so items per second counts points read, not points kept.
    read += reader.p_count;
    reader.close();
  }
  state.SetLabel(options.empty() ? "no filter" : options);
  state.counters["kept"] = static_cast<double>(kept);
  state.SetItemsProcessed(read);
}

}  // namespace

BENCHMARK(BM_FilterPoints)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
// Only arguments 0 to 2 run on the file, so grid thinning is timed only on the in-memory records.
BENCHMARK(BM_ReadLASFiltered)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* tmp = getenv("TMPDIR");
  const std::string folder = tmp && *tmp ? tmp : "/tmp";
  // The process id in the name keeps runs started at the same time from sharing one file.
  las_file_name = folder + "/filters_bench_" + std::to_string(static_cast<long>(getpid())) + ".las";
  const bool ok = write_las_file();
  if (ok) {
    benchmark::RunSpecifiedBenchmarks();
  } else {
    fprintf(stderr, "ERROR: cannot write the benchmark file '%s'\n", las_file_name.c_str());
  }
  // The file is removed whether or not it was written completely.
  remove(las_file_name.c_str());
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
