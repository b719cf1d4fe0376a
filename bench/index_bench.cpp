// Area queries with and without the spatial index on one large survey
// (20 million points by default; TIECHECK_BENCH_INDEX_POINTS changes it):
// a rectangle holding about 1% of the points, read from a raw and from a
// compressed LAS file. The files and their indexes are written once before
// the benchmarks, in TMPDIR (or /tmp), and removed afterwards.
//
// Compare the pairs in one run, best of several, interleaved:
//   build/bench/index_bench --benchmark_repetitions=5
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_tools.h"
#include "compression/qopack.h"
#include "index/lasindex.h"
#include "io/lasindexing.h"
#include "io/lasreader_las.h"
#include "io/laswriter_las.h"

namespace {

struct BenchFile {
  std::string name;
  uint32_t compressor;
};

BenchFile files[2];
int64_t points_per_file = 20000000;
double side = 0.0;  // the survey covers [0, side] x [0, side]

// Flight lines back and forth along x, one after another in y: a cell's
// points come in many short runs, as in real surveys.
bool write_file(const BenchFile& f) {
  LASheader header;
  header.point_data_format = 1;
  header.point_data_record_length = 28;
  header.x_scale_factor = header.y_scale_factor = header.z_scale_factor = 0.01;
  LASpoint point;
  if (!point.init(&header, header.point_data_format, header.point_data_record_length)) return false;
  LASwriterLAS writer;
  if (!writer.open(f.name.c_str(), &header, f.compressor)) return false;
  const int64_t per_line = static_cast<int64_t>(std::sqrt(static_cast<double>(points_per_file)));
  side = per_line * 0.5;
  bench_tools::Random random;
  for (int64_t i = 0; i < points_per_file; i++) {
    const int64_t line = i / per_line;
    const int64_t along = line % 2 ? per_line - 1 - i % per_line : i % per_line;
    point.set_x(along * 0.5 + (random.next() % 40) * 0.01);
    point.set_y(line * 0.5 + (random.next() % 40) * 0.01);
    point.set_z(100.0 + (random.next() % 1000) * 0.01);
    point.gps_time = static_cast<double>(i) * 1e-5;
    point.return_number = 1;
    point.number_of_returns = 1;
    writer.update_inventory(&point);
    if (!writer.write_point(&point)) return false;
  }
  if (!writer.update_header(&header, true)) return false;
  if (writer.close() <= 0) return false;
  const std::unique_ptr<LASindex> index = build_index(f.name.c_str(), {});
  return index && index->write(LASindex::get_index_name(f.name.c_str()).c_str());
}

// Arg 0: raw, 1: compressed. Arg 1: 0 without the index, 1 with it.
void BM_QueryOnePercent(benchmark::State& state) {
  const BenchFile& f = files[state.range(0)];
  const bool use_index = state.range(1) != 0;
  // A square of a tenth of the side: 1% of the area, away from the edges.
  const double x0 = side * 0.37;
  const double y0 = side * 0.52;
  int64_t delivered = 0;
  int64_t selected = 0;
  for (auto _ : state) {
    LASreaderLAS reader;
    if (!reader.open(f.name.c_str(), LASreaderLAS::default_io_buffer_size, false, 1)) {
      state.SkipWithError("cannot open");
      return;
    }
    if (use_index && !reader.read_index_beside(f.name.c_str())) {
      state.SkipWithError("no index");
      return;
    }
    if (!reader.inside_rectangle(x0, y0, x0 + side / 10, y0 + side / 10)) {
      state.SkipWithError("no query");
      return;
    }
    delivered = 0;
    while (reader.read_point()) delivered++;
    selected = use_index ? static_cast<int64_t>(reader.get_index()->get_total()) : points_per_file;
    reader.close();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * delivered);
  state.counters["delivered"] = static_cast<double>(delivered);
  state.counters["read"] = static_cast<double>(selected);
  state.SetLabel(std::string(f.compressor ? "compressed" : "raw") + (use_index ? ", index" : ", no index"));
}

BENCHMARK(BM_QueryOnePercent)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (const char* n = getenv("TIECHECK_BENCH_INDEX_POINTS")) points_per_file = std::max<int64_t>(10000, atoll(n));
  const char* tmp = getenv("TMPDIR");
  const std::string folder = tmp && *tmp ? tmp : "/tmp";
  const std::string stem = folder + "/index_bench_" + std::to_string(static_cast<long>(getpid()));
  files[0] = {stem + ".las", Qopack::COMPRESSOR_NONE};
  files[1] = {stem + ".qpk", Qopack::COMPRESSOR_POINTWISE_CHUNKED};
  bool ok = true;
  for (const BenchFile& f : files) ok = ok && write_file(f);
  if (ok) benchmark::RunSpecifiedBenchmarks();
  for (const BenchFile& f : files) {
    remove(f.name.c_str());
    remove(LASindex::get_index_name(f.name.c_str()).c_str());
  }
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
