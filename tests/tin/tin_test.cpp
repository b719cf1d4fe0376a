// Construction of the TIN: Delaunay property on random, scan-line and
// degenerate point sets, the delay buffer, the pool and the failure paths.
#include "tin/tin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tin/check_delaunay.h"
#include "tin/tin_points.h"
#include "support/realdata.h"

namespace {

TEST(TinBuild, RandomAndScanLineSetsAreDelaunay) {
  struct Case {
    const char* name;
    Points points;
    bool global_check;
  };
  Case cases[] = {
      {"3 uniform", uniform_points(3, 1), true},
      {"4 uniform", uniform_points(4, 2), true},
      {"50 uniform", uniform_points(50, 3), true},
      {"1000 uniform", uniform_points(1000, 4), true},
      // Buffer boundaries: points still waiting, exactly full, one beyond.
      {"9999 uniform", uniform_points(9999, 5), true},
      {"10003 uniform", uniform_points(10003, 6), true},
      {"10004 uniform", uniform_points(10004, 7), true},
      {"30000 uniform", uniform_points(30000, 8), true},
      {"100000 uniform", uniform_points(100000, 9), false},
      {"20000 scan lines", scanline_points(20000, 10), true},
      {"100000 scan lines", scanline_points(100000, 11, 2000), false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(build_tin(c.points));
    DelaunayOptions options;
    options.global_check = c.global_check;
    EXPECT_TRUE(check_delaunay(refs(c.points), options));
  }
}

TEST(TinBuild, DegenerateSetsGiveNoTin) {
  struct Case {
    const char* name;
    Points points;
  };
  Points collinear;
  for (int i = 0; i < 9999; i++) collinear.push_back({i * 0.25f, i * 0.5f + 3.0f, 0.0f});
  Points identical(500, Point3{7.0f, 7.0f, 1.0f});
  Case cases[] = {
      {"no point", {}},
      {"one point", {{1, 2, 3}}},
      {"two points", {{1, 2, 3}, {4, 5, 6}}},
      {"9999 collinear points", collinear},
      {"500 identical points", identical},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(build_tin(c.points));
  }
}

TEST(TinBuildDeathTest, TenThousandCollinearPointsEndTheRun) {
  Points collinear;
  for (int i = 0; i < 10000; i++) collinear.push_back({i * 1.0f, 5.0f, 0.0f});
  EXPECT_EXIT(build_tin(collinear), ::testing::ExitedWithCode(1),
              "^ERROR: cannot find triangle in first 10000 points.\n$");
}

// Regression: points moved by the caller after their insertion (against the
// contract) sent the cavity search around the new fan forever.
TEST(TinBuildDeathTest, MovedPointsEndTheRunInsteadOfLooping) {
  EXPECT_EXIT(
      {
        Points points = uniform_points(30000, 1);
        std::mt19937 rng(1);
        std::srand(1);
        if (!tin_init(30000)) return;
        for (size_t i = 0; i < points.size(); i++) {
          tin_add(points[i].data());
          if (i != 15000) continue;
          for (int k = 0; k < 200; k++) {
            Point3& p = points[rng() % 12000];
            p[0] = std::ldexp(static_cast<float>(rng() & 0xFFFFF), -10);
            p[1] = std::ldexp(static_cast<float>(rng() & 0xFFFFF), -10);
          }
        }
        if (tin_finish()) exit(0);
      },
      ::testing::ExitedWithCode(1), "^ERROR \\(TINclean\\): damaged triangulation at point ");
}

TEST(TinBuild, DegenerateConfigurationsStayDelaunay) {
  struct Case {
    const char* name;
    Points points;
  };
  // Collinear runs: only consecutive triples form the first triangle, so a
  // long run followed by one point off the line still triangulates them all.
  Points run_then_apex;
  for (int i = 0; i < 300; i++) run_then_apex.push_back({i * 1.0f, 0.0f, 0.0f});
  run_then_apex.push_back({150.0f, 40.0f, 0.0f});
  run_then_apex.push_back({150.0f, -40.0f, 0.0f});
  for (int i = 300; i < 400; i++) run_then_apex.push_back({i * 1.0f, 0.0f, 0.0f});

  // Duplicates in x and y with different z: only the distinct points count.
  Points duplicates = uniform_points(2000, 21);
  for (int i = 0; i < 2000; i += 3) {
    Point3 p = duplicates[static_cast<size_t>(i)];
    p[2] += 5.0f;
    duplicates.push_back(p);
  }
  shuffle_points(duplicates, 22);

  // A regular lattice: every square's four corners are cocircular.
  Points lattice_rows = lattice_points(120, 100);
  Points lattice_random = lattice_points(90, 90);
  shuffle_points(lattice_random, 23);

  // Points on the lines of hull edges, outside the edges' extent, and points
  // on hull edges themselves.
  Points hull_lines = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0},   {8, 0, 0},  {-4, 0, 0},
                       {0, 8, 0}, {0, -4, 0}, {-2, 6, 0}, {6, -2, 0}, {2, 0, 0},
                       {0, 2, 0}, {2, 2, 0},  {12, 0, 0}, {-8, 0, 0}, {10, -6, 0}};

  Points cocircular = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};

  // Many points on one circle plus its centre: every triangle is tied.
  Points circle;
  const int pythagorean[][2] = {{65, 0}, {63, 16}, {60, 25}, {56, 33}, {52, 39},
                                {39, 52}, {33, 56}, {25, 60}, {16, 63}, {0, 65}};
  for (int s = 0; s < 4; s++) {
    for (const auto& xy : pythagorean) {
      float x = static_cast<float>(xy[0]), y = static_cast<float>(xy[1]);
      float rx = s == 0 ? x : s == 1 ? -y : s == 2 ? -x : y;
      float ry = s == 0 ? y : s == 1 ? x : s == 2 ? -y : -x;
      circle.push_back({rx, ry, 0});
    }
  }
  circle.push_back({0, 0, 0});

  // Dense clusters with long empty stretches between them, like points kept
  // only near control points.
  Points clusters;
  std::mt19937 rng(24);
  for (int c = 0; c < 40; c++) {
    float cx = static_cast<float>(rng() % 100000), cy = static_cast<float>(rng() % 100000);
    for (int i = 0; i < 400; i++) {
      clusters.push_back({cx + static_cast<float>(rng() % 4096) / 256.0f,
                          cy + static_cast<float>(rng() % 4096) / 256.0f, 0.0f});
    }
  }

  // Coordinates spread over many orders of magnitude, up to the float
  // limit: coordinate differences are inexact in double, so the exact stage
  // must carry their rounding errors.
  Points magnitudes;
  std::mt19937 wide(25);
  for (int i = 0; i < 400; i++) {
    auto coordinate = [&] {
      float v = std::ldexp(static_cast<float>(wide() % 2001) - 1000.0f,
                           static_cast<int>(wide() % 81) - 40);
      return v;
    };
    magnitudes.push_back({coordinate(), coordinate(), 0.0f});
  }
  magnitudes.push_back({3e38f, 3e38f, 0});
  magnitudes.push_back({-3e38f, 3e38f, 0});
  magnitudes.push_back({0, -3e38f, 0});

  // A lattice far from the origin, at the float spacing there: every
  // in-circle test of a lattice square is a tie the filter cannot decide.
  Points far_lattice;
  for (int j = 0; j < 60; j++) {
    for (int i = 0; i < 60; i++) {
      far_lattice.push_back({1048576.0f + 0.125f * i, 2097152.0f + 0.25f * j, 0.0f});
    }
  }
  shuffle_points(far_lattice, 26);

  Case cases[] = {
      {"wide range of magnitudes", magnitudes},
      {"lattice far from the origin", far_lattice},
      {"collinear run then apex", run_then_apex},
      {"duplicates in x and y", duplicates},
      {"lattice in rows", lattice_rows},
      {"lattice in random order", lattice_random},
      {"points on hull-edge lines", hull_lines},
      {"four cocircular points", cocircular},
      {"circle with centre", circle},
      {"clusters", clusters},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(build_tin(c.points));
    DelaunayOptions options;
    options.global_check = true;
    EXPECT_TRUE(check_delaunay(refs(c.points), options));
  }
}

TEST(TinBuild, FourCocircularPointsMakeSixTriangles) {
  Points cocircular = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
  ASSERT_TRUE(build_tin(cocircular));
  EXPECT_EQ(tin_triangles_in_use(), 6);
  // The fourth point counts as inside the first triangle's circle, so the
  // diagonal joins it to the corner it faces: (0, -1) to (0, 1).
  bool vertical_diagonal = false;
  TINtriangle* pool = tin_triangles();
  for (int i = 0; i < tin_high_water(); i++) {
    if (pool[i].next != tin_in_use || pool[i].V[0] == nullptr) continue;
    int on_axis = 0;
    for (const float* v : pool[i].V) on_axis += v[0] == 0.0f;
    if (on_axis == 2) vertical_diagonal = true;
  }
  EXPECT_TRUE(vertical_diagonal);
}

TEST(TinBuild, ThreePointsFormOneTriangleInEitherOrientation) {
  Points counterclockwise = {{0, 0, 1}, {2, 0, 2}, {0, 3, 3}};
  Points clockwise = {{0, 0, 1}, {0, 3, 3}, {2, 0, 2}};
  for (const Points* points : {&counterclockwise, &clockwise}) {
    ASSERT_TRUE(build_tin(*points));
    EXPECT_EQ(tin_triangles_in_use(), 4);
    EXPECT_EQ(tin_high_water(), 4);
    EXPECT_EQ(tin_last_created(), tin_triangles());
    EXPECT_TRUE(check_delaunay(refs(*points)));
  }
}

TEST(TinBuild, PointsWaitInTheDelayBuffer) {
  Points points = uniform_points(10003 + 500, 31);
  std::srand(1);
  ASSERT_TRUE(tin_init(static_cast<int>(points.size())));
  // The first three form the first triangle; the next 10,000 only wait.
  for (size_t i = 0; i < 10003; i++) tin_add(points[i].data());
  EXPECT_EQ(tin_triangles_in_use(), 4);
  // From then on every addition inserts one waiting point.
  for (size_t i = 10003; i < points.size(); i++) tin_add(points[i].data());
  EXPECT_EQ(tin_triangles_in_use(), 2 * (3 + 500) - 2);
  ASSERT_TRUE(tin_finish());
  EXPECT_TRUE(check_delaunay(refs(points)));
}

TEST(TinBuild, HullOnlyKeepsPointsThatWidenTheHull) {
  Points points = uniform_points(15000, 41);
  ASSERT_TRUE(build_tin(points, true));
  DelaunayOptions options;
  options.all_points_are_vertices = false;
  EXPECT_TRUE(check_delaunay(refs(points), options));
  // Interior points arriving after the hull has grown around them are left out.
  EXPECT_LT(tin_triangles_in_use(), 2 * 15000 - 2);
}

TEST(TinBuild, NonFinitePointsAreLeftOut) {
  Points points = uniform_points(3000, 51);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  points[0] = {nan, 1, 1};
  points[1] = {1, inf, 1};
  points[500] = {-inf, nan, 1};
  points[2999] = {nan, nan, nan};
  ASSERT_TRUE(build_tin(points));
  EXPECT_TRUE(check_delaunay(refs(points)));
}

// Insertion locates each point where a walk from the last created triangle
// ends, but finds that place from a nearby hint: the TIN must be the same,
// slot by slot, with its last created triangle, as with the walks. Points on
// edges, on hull sides and beyond them, where the walk's answer depends on
// the side it arrives from, are what lattices in random order are made of.
TEST(TinBuild, HintsLeaveTheTinUnchanged) {
  struct Case {
    const char* name;
    Points points;
  };
  Points lattice = lattice_points(150, 150);
  shuffle_points(lattice, 81);
  Points duplicates = uniform_points(20000, 82);
  for (int i = 0; i < 20000; i += 2) duplicates.push_back(duplicates[static_cast<size_t>(i)]);
  shuffle_points(duplicates, 83);
  // Half the nodes of a lattice taken, some twice.
  Points crowded(30000);
  std::mt19937 rng(86);
  for (Point3& p : crowded) p = {static_cast<float>(rng() % 250), static_cast<float>(rng() % 250), 0};
  // Patches far apart, as the run keeps points near control points only.
  Points patches(30000);
  for (Point3& p : patches) {
    int patch = static_cast<int>(rng() % 12);
    p = {static_cast<float>(patch % 4) * 400 + static_cast<float>(rng() % 60),
         static_cast<float>(patch / 4) * 300 + static_cast<float>(rng() % 60), 0};
  }
  // Two rows: every point of the lower row lies on a hull side, and walks
  // along the rows run past their 10,000 steps, leaving points on edges to
  // the exhaustive search.
  Points strip;
  for (int i = 0; i < 6000; i++) {
    strip.push_back({static_cast<float>(i), 0, 0});
    strip.push_back({static_cast<float>(i) + 0.5f, 1, 0});
  }
  shuffle_points(strip, 87);
  Case cases[] = {
      {"uniform, random order", uniform_points(40000, 84)},
      {"scan lines", scanline_points(40000, 85)},
      {"lattice, random order", lattice},
      {"duplicates, random order", duplicates},
      {"crowded lattice, random order", crowded},
      {"lattice patches, random order", patches},
      {"two rows, random order", strip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tin_set_hints(false);
    ASSERT_TRUE(build_tin(c.points));
    std::vector<TINtriangle> plain(tin_triangles(), tin_triangles() + tin_high_water());
    TINtriangle* plain_last = tin_last_created();
    tin_set_hints(true);
    ASSERT_TRUE(build_tin(c.points));
    ASSERT_EQ(tin_high_water(), static_cast<int>(plain.size()));
    EXPECT_EQ(tin_last_created(), plain_last);
    EXPECT_EQ(std::memcmp(plain.data(), tin_triangles(), plain.size() * sizeof(TINtriangle)), 0);
  }
}

// Regression: a survey of 800,000 points took 45 times as long in random
// order as in scan-line order. Points on edges (common where coordinates lie
// on a centimetre grid) were located by walking across the whole TIN from
// the last created triangle; 200,000 such points took 70 steps a point, and
// 200,000 points in patches 40.
TEST(TinBuild, LocationWorkDoesNotDependOnInputOrder) {
  struct Case {
    const char* name;
    Points points;
  };
  // A fifth of the nodes of a 1000 by 1000 lattice, some taken twice.
  Points scattered(200000);
  std::mt19937 rng(91);
  for (Point3& p : scattered) p = {static_cast<float>(rng() % 1000), static_cast<float>(rng() % 1000), 0};
  Points rows = scattered;
  std::sort(rows.begin(), rows.end(),
            [](const Point3& a, const Point3& b) { return a[1] != b[1] ? a[1] < b[1] : a[0] < b[0]; });
  // 40 patches of 30 m on a centimetre grid, 500 m apart: points kept near
  // control points. Cells sized for the whole extent held 1,000 points each.
  Points patches(200000);
  for (Point3& p : patches) {
    int patch = static_cast<int>(rng() % 40);
    p = {static_cast<float>(patch % 8) * 500 + static_cast<float>(rng() % 3000) * 0.01f,
         static_cast<float>(patch / 8) * 500 + static_cast<float>(rng() % 3000) * 0.01f, 0};
  }
  Case cases[] = {
      {"lattice, random order", scattered},
      {"lattice, row by row", rows},
      {"uniform, random order", uniform_points(200000, 92)},
      {"patches far apart, random order", patches},
  };
  // About 6 steps a point in either order.
  const int64_t max_steps_per_point = 12;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(build_tin(c.points));
    EXPECT_LE(tin_location_steps(), max_steps_per_point * static_cast<int64_t>(c.points.size()));
  }
}

TEST(TinPool, GrowsReusesAndCounts) {
  // More points than announced: the pool grows instead of overrunning.
  Points many = uniform_points(20000, 61);
  std::srand(1);
  ASSERT_TRUE(tin_init(10));
  for (const Point3& p : many) tin_add(p.data());
  ASSERT_TRUE(tin_finish());
  EXPECT_TRUE(check_delaunay(refs(many)));
  EXPECT_GE(tin_memory_bytes(), static_cast<int64_t>(2 * 20000 - 2) * 40);

  // A smaller TIN afterwards reuses the pool: nothing of the old one stays.
  const TINtriangle* grown_pool = tin_triangles();
  Points few = uniform_points(100, 62);
  ASSERT_TRUE(build_tin(few));
  EXPECT_TRUE(check_delaunay(refs(few)));
  EXPECT_EQ(tin_triangles(), grown_pool);
  EXPECT_LE(tin_high_water(), 2 * 100);

  // A TIN announced exactly never needs more than its 2n triangles (n is
  // above any earlier TIN of this process, so tin_init sizes the pool).
  Points exact = uniform_points(120000, 63);
  std::srand(1);
  ASSERT_TRUE(tin_init(120000));
  int64_t announced = tin_memory_bytes();
  for (const Point3& p : exact) tin_add(p.data());
  ASSERT_TRUE(tin_finish());
  EXPECT_EQ(tin_triangles_in_use(), 2 * 120000 - 2);
  // At most the cavity stack may have grown.
  EXPECT_LT(tin_memory_bytes() - announced, 4 * 4096);
}

TEST(TinPool, FailedAllocationIsReported) {
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(tin_init(INT_MAX));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ERROR (TINclean): failed malloc for 4294967294 TINtriangles.\n");
  // The module stays usable.
  Points points = uniform_points(200, 71);
  ASSERT_TRUE(build_tin(points));
  EXPECT_TRUE(check_delaunay(refs(points)));
}

TEST(TinBuild, RealAirborneTilesAreDelaunay) {
  const char* files[] = {"autzen_trim.las", "4_6_crop.las", "LASexample2.las",
                         "ign_ground_tiles/test_data_77050_627760_LA93_IGN69_ground.las"};
  SKIP_WITHOUT_REAL_DATA();
  for (const char* name : files) {
    SCOPED_TRACE(name);
    Points points = read_las_points(lastest::real_file(name));
    ASSERT_FALSE(points.empty());
    ASSERT_TRUE(build_tin(points));
    EXPECT_TRUE(check_delaunay(refs(points)));
  }
}

}  // namespace
