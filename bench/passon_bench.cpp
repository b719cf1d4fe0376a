// Readers that hold points in memory: a buffered read whose neighbour holds
// 1,000,000 points inside the buffer (the bytes its blocks keep), and a
// stored read of the same 1,000,000 points against a plain read (time side
// by side, and the bytes of the compressed copy against the raw records).
// The files are written once per run into a temporary folder: point type 3
// (34 bytes), a 100 m tile at centimetres with survey-like fields.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_tools.h"
#include "io/lasreader_buffered.h"
#include "io/lasreader_las.h"
#include "io/lasreader_stored.h"
#include "io/laswriter_las.h"

namespace {

constexpr uint32_t neighbor_points = 1000000;

// Points of a 49 m by 100 m strip starting at x0, in scan order: gps time
// rising, returns in pulses. The central strip ends just before x = 0, so
// every point of the neighbour strip at 0 lies within a 50 m buffer.
bool write_points(const std::string& name, uint32_t count, double x0) {
  LASheader header;
  header.point_data_format = 3;
  header.point_data_record_length = 34;
  header.x_scale_factor = header.y_scale_factor = header.z_scale_factor = 0.01;
  LASpoint point;
  if (!point.init(&header, 3, 34)) return false;
  LASwriterLAS writer;
  if (!writer.open(name.c_str(), &header)) return false;
  bench_tools::Random random;
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t r = random.next();
    point.set_x(x0 + (r % 4900) / 100.0);
    point.set_y((random.next() % 10000) / 100.0);
    point.set_z(120.0 + (r >> 20) / 4096.0);
    point.intensity = static_cast<uint16_t>(200 + (r >> 8) % 400);
    point.number_of_returns = 1 + (i / 7) % 3;
    point.return_number = 1 + i % point.number_of_returns;
    point.classification = (r & 3) == 0 ? 1 : 2;
    point.gps_time = 306234562.0 + i * 2e-5;
    point.rgb[0] = point.rgb[1] = point.rgb[2] = static_cast<uint16_t>(r);
    writer.update_inventory(&point);
    if (!writer.write_point(&point)) return false;
  }
  if (!writer.update_header(&header, true)) return false;
  return writer.close() > 0;
}

struct Files {
  std::string central;
  std::string neighbor;
  bool ok = false;
};

const Files& files() {
  static Files f = [] {
    Files made;
    static char folder[] = "/tmp/tiecheck-benchXXXXXX";
    if (mkdtemp(folder) == nullptr) return made;
    made.central = std::string(folder) + "/central.las";
    made.neighbor = std::string(folder) + "/neighbor.las";
    made.ok = write_points(made.central, 1000, -50.0) && write_points(made.neighbor, neighbor_points, 0.0);
    std::atexit([] {
      unlink((std::string(folder) + "/central.las").c_str());
      unlink((std::string(folder) + "/neighbor.las").c_str());
      rmdir(folder);
    });
    return made;
  }();
  return f;
}

void BM_BufferedOpen1M(benchmark::State& state) {
  const Files& f = files();
  if (!f.ok) {
    state.SkipWithError("cannot write the point files");
    return;
  }
  uint64_t bytes = 0;
  uint32_t buffered = 0;
  uint32_t record = 0;
  for (auto _ : state) {
    LASreaderBuffered reader;
    reader.set_buffer_size(50);
    reader.set_file_name(f.central.c_str());
    reader.add_neighbor_file_name(f.neighbor.c_str());
    if (!reader.open()) {
      state.SkipWithError("cannot open the buffered reader");
      return;
    }
    bytes = reader.get_buffer_bytes();
    buffered = reader.get_number_buffered_points();
    record = reader.point.total_point_size;
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * buffered);
  state.counters["buffered_points"] = buffered;
  state.counters["buffer_bytes"] = static_cast<double>(bytes);
  state.counters["bytes_per_point"] = buffered > 0 ? static_cast<double>(bytes) / buffered : 0.0;
  state.counters["record_bytes"] = record;
}
BENCHMARK(BM_BufferedOpen1M)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Arg 0: plain read; 1: the same read through the stored reader.
void BM_Read1M(benchmark::State& state) {
  const Files& f = files();
  if (!f.ok) {
    state.SkipWithError("cannot write the point files");
    return;
  }
  const bool stored = state.range(0) == 1;
  int64_t copy_bytes = 0;
  int64_t raw_bytes = 0;
  int64_t points = 0;
  for (auto _ : state) {
    auto las = std::make_unique<LASreaderLAS>();
    if (!las->open(f.neighbor.c_str())) {
      state.SkipWithError("cannot open the point file");
      return;
    }
    raw_bytes = las->npoints * las->header.point_data_record_length;
    std::unique_ptr<LASreader> reader;
    LASreaderStored* copy = nullptr;
    if (stored) {
      auto s = std::make_unique<LASreaderStored>();
      if (!s->open(las.release())) {
        state.SkipWithError("cannot open the stored reader");
        return;
      }
      copy = s.get();
      reader = std::move(s);
    } else {
      reader = std::move(las);
    }
    int64_t n = 0;
    while (reader->read_point()) n++;
    points = n;
    if (copy != nullptr) copy_bytes = copy->get_stored_size();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * points);
  state.counters["raw_bytes"] = static_cast<double>(raw_bytes);
  if (stored) {
    state.counters["copy_bytes"] = static_cast<double>(copy_bytes);
    state.counters["copy_ratio"] = raw_bytes > 0 ? static_cast<double>(copy_bytes) / raw_bytes : 0.0;
  }
}
// Run with --benchmark_enable_random_interleaving=true so that the
// repetitions of both alternate on a noisy machine; compare the best of
// each.
BENCHMARK(BM_Read1M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
