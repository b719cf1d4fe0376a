// TIN construction and location. Points are built in memory during setup:
// one million uniformly random points in random order, one million points in
// airborne scan-line order (rows with small jitter, alternating direction),
// and the points a run keeps around 500 control points of a 20-million-point
// tile, in file order (BM_TinBuildKeptPoints, with the time per point).
// Reports points per second and the bytes held per point (triangle pool,
// delay buffer, cavity stack, location hints and the 12-byte points
// themselves).
//
// BM_TinBuildScanLineVsRandom hands the same points over in scan-line order
// and in random order, as the run does (tin_init, tin_add, tin_finish), in
// turn in every pass; random_vs_scan is the ratio of their fastest passes
// and steps_per_point the triangles location visited, for each order.
//
// When CGAL is available the same points go through its
// Delaunay_triangulation_2 (exact predicates kernel, spatially sorted range
// insertion) for comparison; its bytes per point are the heap growth.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <random>
#include <utility>
#include <vector>

#include "tin/tin.h"

#ifdef TIECHECK_HAVE_CGAL
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#endif

namespace {

constexpr int million = 1000000;

using Point3 = std::array<float, 3>;

// Uniform points in [0, 1024)^2 on a 2^-10 grid, like coordinates made
// relative to a tile's minimum.
const std::vector<Point3>& random_points() {
  static const std::vector<Point3> points = [] {
    std::mt19937 rng(1);
    std::vector<Point3> p(million);
    for (Point3& q : p) {
      q[0] = std::ldexp(static_cast<float>(rng() & 0xFFFFF), -10);
      q[1] = std::ldexp(static_cast<float>(rng() & 0xFFFFF), -10);
      q[2] = static_cast<float>(rng() % 10000) * 0.01f;
    }
    return p;
  }();
  return points;
}

// Rows of 2,000 points 0.4 apart, rows 0.5 apart, each coordinate jittered
// by up to 0.05 and the direction alternating per row.
const std::vector<Point3>& scanline_points() {
  static const std::vector<Point3> points = [] {
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> jitter(-0.05, 0.05);
    const int per_row = 2000;
    std::vector<Point3> p(million);
    for (int i = 0; i < million; i++) {
      int row = i / per_row;
      int col = i % per_row;
      double x = col * 0.4 + jitter(rng);
      double y = row * 0.5 + jitter(rng);
      if (row % 2 == 1) x = (per_row - 1) * 0.4 - x;
      p[static_cast<size_t>(i)] = {static_cast<float>(std::round(x * 1024) / 1024),
                                   static_cast<float>(std::round(y * 1024) / 1024),
                                   static_cast<float>(row % 7)};
    }
    return p;
  }();
  return points;
}

// Distance along a Hilbert curve over a 2^16 by 2^16 grid.
uint64_t hilbert_key(uint32_t x, uint32_t y) {
  uint64_t d = 0;
  for (uint32_t s = 1u << 15; s > 0; s >>= 1) {
    uint32_t rx = (x & s) ? 1 : 0;
    uint32_t ry = (y & s) ? 1 : 0;
    d += static_cast<uint64_t>(s) * s * ((3 * rx) ^ ry);
    if (ry == 0) {
      if (rx == 1) {
        x = s - 1 - x;
        y = s - 1 - y;
      }
      std::swap(x, y);
    }
  }
  return d;
}

void build_tin(const std::vector<Point3>& points) {
  std::srand(1);
  if (!tin_init(static_cast<int>(points.size()))) std::abort();
  for (const Point3& p : points) tin_add(p.data());
  if (!tin_finish()) std::abort();
}

void report(benchmark::State& state, size_t n) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
  state.counters["bytes_per_point"] =
      static_cast<double>(tin_memory_bytes() + static_cast<int64_t>(sizeof(Point3) * n)) /
      static_cast<double>(n);
}

void BM_TinBuildRandom(benchmark::State& state) {
  const std::vector<Point3>& points = random_points();
  for (auto _ : state) build_tin(points);
  report(state, points.size());
}

void BM_TinBuildScanLine(benchmark::State& state) {
  const std::vector<Point3>& points = scanline_points();
  for (auto _ : state) build_tin(points);
  report(state, points.size());
}

// The random points put in Hilbert order by the caller first (sort timed),
// the order a spatially sorting triangulator inserts them in.
void BM_TinBuildRandomHilbertSorted(benchmark::State& state) {
  const std::vector<Point3>& points = random_points();
  std::vector<Point3> sorted(points.size());
  std::vector<std::pair<uint64_t, uint32_t>> keys(points.size());
  for (auto _ : state) {
    for (size_t i = 0; i < points.size(); i++) {
      uint32_t x = static_cast<uint32_t>(points[i][0] * 64.0f);
      uint32_t y = static_cast<uint32_t>(points[i][1] * 64.0f);
      keys[i] = {hilbert_key(x, y), static_cast<uint32_t>(i)};
    }
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < points.size(); i++) sorted[i] = points[keys[i].second];
    build_tin(sorted);
  }
  report(state, points.size());
}

// 800,000 points of a dense survey on a centimetre grid, 60 m square (a
// fifth of the grid nodes taken, some twice), recorded in 0.5 m bands of
// alternating direction.
const std::vector<Point3>& survey_points() {
  static const std::vector<Point3> points = [] {
    std::mt19937 rng(4);
    std::vector<Point3> p(800000);
    for (Point3& q : p) {
      uint32_t x = rng() % 6000;
      uint32_t y = rng() % 6000;
      q = {static_cast<float>(x) * 0.01f, static_cast<float>(y) * 0.01f,
           static_cast<float>(rng() % 1000) * 0.01f};
    }
    std::sort(p.begin(), p.end(), [](const Point3& a, const Point3& b) {
      int band_a = static_cast<int>(a[1] * 2), band_b = static_cast<int>(b[1] * 2);
      if (band_a != band_b) return band_a < band_b;
      return band_a % 2 == 0 ? a[0] < b[0] : a[0] > b[0];
    });
    return p;
  }();
  return points;
}

std::vector<Point3> shuffled(const std::vector<Point3>& points) {
  std::vector<Point3> s = points;
  std::mt19937 rng(5);
  for (size_t i = s.size(); i > 1; i--) std::swap(s[i - 1], s[rng() % i]);
  return s;
}

// Builds the TIN and keeps the fastest pass in best (CPU seconds, which a
// busy machine disturbs less than wall time).
void timed_build(const std::vector<Point3>& points, double& best) {
  const std::clock_t start = std::clock();
  build_tin(points);
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  if (best == 0 || seconds < best) best = seconds;
}

void BM_TinBuildScanLineVsRandom(benchmark::State& state) {
  const std::vector<Point3>& scan = state.range(0) == 0 ? scanline_points() : survey_points();
  const std::vector<Point3> random = shuffled(scan);
  double best_scan = 0;
  double best_random = 0;
  int64_t scan_steps = 0;
  int64_t random_steps = 0;
  for (auto _ : state) {
    timed_build(scan, best_scan);
    scan_steps = tin_location_steps();
    timed_build(random, best_random);
    random_steps = tin_location_steps();
  }
  const double n = static_cast<double>(scan.size());
  state.SetItemsProcessed(2 * static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(scan.size()));
  state.counters["scan_ms"] = 1000 * best_scan;
  state.counters["random_ms"] = 1000 * best_random;
  state.counters["random_vs_scan"] = best_random / best_scan;
  state.counters["scan_steps_per_point"] = static_cast<double>(scan_steps) / n;
  state.counters["random_steps_per_point"] = static_cast<double>(random_steps) / n;
}

// The points a run keeps for 500 control points in a 20-million-point tile:
// those in the 3 by 3 cells of 5 m around each control point, in the order of
// the file. The tile is flown in strips 480 m wide, each scanned in zigzag
// lines 0.7 m apart with pulses 0.62 m apart (a little jitter, coordinates on
// a centimetre grid relative to the tile's corner), about 220,000 points.
const std::vector<Point3>& kept_points() {
  static const std::vector<Point3> points = [] {
    constexpr double side = 2900.0;
    constexpr double cell = 5.0;
    constexpr int cells = static_cast<int>(side / cell) + 1;
    std::mt19937 rng(6);
    std::vector<bool> marked(static_cast<size_t>(cells) * cells, false);
    for (int i = 0; i < 500; i++) {
      int col = 1 + static_cast<int>(rng() % (cells - 2));
      int row = 1 + static_cast<int>(rng() % (cells - 2));
      for (int dr = -1; dr <= 1; dr++) {
        for (int dc = -1; dc <= 1; dc++) marked[static_cast<size_t>(row + dr) * cells + (col + dc)] = true;
      }
    }
    std::uniform_real_distribution<double> jitter(-0.08, 0.08);
    std::vector<Point3> p;
    constexpr double swath = 480.0, line_step = 0.7, spacing = 0.62;
    const int per_line = static_cast<int>(swath / spacing);
    int line = 0;
    for (double x0 = 0; x0 < side; x0 += swath) {
      for (double y = 0; y < side; y += line_step, line++) {
        for (int k = 0; k < per_line; k++) {
          double x = x0 + (line % 2 == 0 ? k : per_line - 1 - k) * spacing + jitter(rng);
          double yy = y + jitter(rng);
          if (!(x >= 0 && yy >= 0 && x < side && yy < side)) continue;
          if (!marked[static_cast<size_t>(yy / cell) * cells + static_cast<size_t>(x / cell)]) continue;
          p.push_back({static_cast<float>(std::round(x * 100) / 100), static_cast<float>(std::round(yy * 100) / 100),
                       static_cast<float>(200 + 0.01 * x + 5 * std::sin(yy * 0.01))});
        }
      }
    }
    return p;
  }();
  return points;
}

// The TIN of the points a run keeps, built as the run builds it.
void BM_TinBuildKeptPoints(benchmark::State& state) {
  const std::vector<Point3>& points = kept_points();
  for (auto _ : state) build_tin(points);
  report(state, points.size());
  state.counters["points"] = static_cast<double>(points.size());
  state.counters["ns_per_point"] = benchmark::Counter(
      static_cast<double>(points.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Location along a path of nearby query points, each walk starting from the
// previous answer, as the sampling of consecutive control points does.
void BM_TinLocatePath(benchmark::State& state) {
  const std::vector<Point3>& points = scanline_points();
  build_tin(points);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> step(-2.0f, 2.0f);
  std::vector<std::array<float, 2>> queries(100000);
  float x = 400, y = 125;
  for (auto& q : queries) {
    x = std::clamp(x + step(rng), 0.0f, 799.0f);
    y = std::clamp(y + step(rng), 0.0f, 249.0f);
    q = {x, y};
  }
  TINtriangle* hint = nullptr;
  for (auto _ : state) {
    for (const auto& q : queries) {
      TINtriangle* t = tin_locate(q[0], q[1], hint);
      if (t != nullptr) hint = t;
      benchmark::DoNotOptimize(t);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(queries.size()));
}

BENCHMARK(BM_TinBuildRandom)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TinBuildRandomHilbertSorted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinBuildScanLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinLocatePath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinBuildKeptPoints)->Unit(benchmark::kMillisecond);
// 0: airborne scan lines, 1: the dense survey.
BENCHMARK(BM_TinBuildScanLineVsRandom)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

#ifdef TIECHECK_HAVE_CGAL
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel>;

int64_t heap_in_use() {
  struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

void cgal_build(benchmark::State& state, const std::vector<Point3>& points) {
  std::vector<Kernel::Point_2> input;
  input.reserve(points.size());
  for (const Point3& p : points) input.emplace_back(p[0], p[1]);
  int64_t bytes = 0;
  for (auto _ : state) {
    int64_t before = heap_in_use();
    Delaunay dt;
    dt.insert(input.begin(), input.end());
    bytes = heap_in_use() - before;
    benchmark::DoNotOptimize(dt.number_of_faces());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(points.size()));
  state.counters["bytes_per_point"] =
      static_cast<double>(bytes) / static_cast<double>(points.size());
}

void BM_CgalBuildRandom(benchmark::State& state) { cgal_build(state, random_points()); }
void BM_CgalBuildScanLine(benchmark::State& state) { cgal_build(state, scanline_points()); }

BENCHMARK(BM_CgalBuildRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CgalBuildScanLine)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
