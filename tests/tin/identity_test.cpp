// The TIN a point set gives, slot by slot, and the answers of point location
// in it, fingerprinted and compared with fingerprints recorded from the
// triangulator as it was before its speed-ups. Points go in file order and
// cocircular sets leave the choice of diagonals to the insertion path, so
// faster predicates or walks must not change a single slot: the sampled
// values and every output of the run follow from them. The fingerprints were
// printed by this test when it was written (FNV-1a of the values below).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <random>
#include <unordered_map>
#include <vector>

#include "tin/tin.h"
#include "tin/tin_points.h"
#include "support/realdata.h"

namespace {

class Fingerprint {
 public:
  void add(int64_t v) {
    for (int i = 0; i < 8; i++) {
      hash_ = (hash_ ^ static_cast<uint64_t>((v >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
    }
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 0xCBF29CE484222325ull;
};

// Vertices by the index of their point, -1 for the vertex at infinity.
class VertexNumbers {
 public:
  explicit VertexNumbers(const Points& points) {
    for (size_t i = 0; i < points.size(); i++) index_[points[i].data()] = static_cast<int64_t>(i);
  }
  int64_t of(const float* v) const { return v == nullptr ? -1 : index_.at(v); }

 private:
  std::unordered_map<const float*, int64_t> index_;
};

// Every slot below the high-water mark (in use or not), its corners and
// neighbour links, and the last created triangle.
uint64_t tin_fingerprint(const VertexNumbers& numbers) {
  Fingerprint f;
  f.add(tin_high_water());
  f.add(tin_triangles_in_use());
  TINtriangle* last = tin_last_created();
  f.add(last == nullptr ? -1 : last - tin_triangles());
  for (int i = 0; i < tin_high_water(); i++) {
    const TINtriangle& t = tin_triangles()[i];
    bool used = t.next == tin_in_use;
    f.add(used);
    if (!used) continue;
    for (int k = 0; k < 3; k++) f.add(numbers.of(t.V[k]));
    for (int k = 0; k < 3; k++) f.add(t.N[k]);
  }
  return f.value();
}

// The triangles tin_locate answers for a lattice of query points over the
// points' extent and a margin beyond it, for every 7th input point itself
// and for midpoints between consecutive points (often on edges), each from
// the last created triangle and from the previous answer.
uint64_t location_fingerprint(const Points& points) {
  float min_x = points[0][0], max_x = min_x, min_y = points[0][1], max_y = min_y;
  for (const Point3& p : points) {
    min_x = std::min(min_x, p[0]);
    max_x = std::max(max_x, p[0]);
    min_y = std::min(min_y, p[1]);
    max_y = std::max(max_y, p[1]);
  }
  std::vector<std::array<float, 2>> queries;
  const float wx = max_x - min_x, wy = max_y - min_y;
  for (int j = 0; j <= 60; j++) {
    for (int i = 0; i <= 60; i++) {
      queries.push_back({min_x - 0.1f * wx + 1.2f * wx * static_cast<float>(i) / 60,
                         min_y - 0.1f * wy + 1.2f * wy * static_cast<float>(j) / 60});
    }
  }
  for (size_t i = 0; i < points.size(); i += 7) queries.push_back({points[i][0], points[i][1]});
  for (size_t i = 1; i < points.size(); i += 11) {
    queries.push_back({(points[i][0] + points[i - 1][0]) * 0.5f, (points[i][1] + points[i - 1][1]) * 0.5f});
  }
  Fingerprint f;
  TINtriangle* previous = nullptr;
  for (const auto& q : queries) {
    TINtriangle* t = tin_locate(q[0], q[1], nullptr);
    f.add(t == nullptr ? -1 : t - tin_triangles());
    TINtriangle* u = tin_locate(q[0], q[1], previous);
    f.add(u == nullptr ? -1 : u - tin_triangles());
    if (u != nullptr) previous = u;
  }
  return f.value();
}

// The TIN just built from points against its recorded fingerprints.
void expect_as_recorded(const Points& points, uint64_t tin, uint64_t locations) {
  EXPECT_EQ(tin_fingerprint(VertexNumbers(points)), tin);
  EXPECT_EQ(location_fingerprint(points), locations);
}

// Points in cells around scattered control points, in the scan-line order of
// the file they came from, as the run keeps them.
Points kept_around_control_points(int control_points, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::array<float, 2>> centres;
  for (int i = 0; i < control_points; i++) {
    centres.push_back({static_cast<float>(rng() % 900) + 50, static_cast<float>(rng() % 360) + 20});
  }
  Points scan = scanline_points(1000 * 2000, seed + 1, 2500);
  Points kept;
  for (const Point3& p : scan) {
    for (const auto& c : centres) {
      if (std::abs(p[0] - c[0]) < 7.5f && std::abs(p[1] - c[1]) < 7.5f) {
        kept.push_back(p);
        break;
      }
    }
  }
  return kept;
}

TEST(TinIdentity, SameSlotsAndAnswersAsRecorded) {
  struct Case {
    const char* name;
    Points points;
    bool hints;
    bool hull_only;
    uint64_t tin;
    uint64_t locations;
  };
  Points lattice_shuffled = lattice_points(100, 100);
  shuffle_points(lattice_shuffled, 201);
  Points duplicates = uniform_points(15000, 202);
  for (int i = 0; i < 15000; i += 3) duplicates.push_back(duplicates[static_cast<size_t>(i)]);
  shuffle_points(duplicates, 203);
  // Collinear points first: the first triangle forms late.
  Points collinear_start;
  for (int i = 0; i < 700; i++) collinear_start.push_back({i * 0.5f, i * 0.25f, 1.0f});
  for (const Point3& p : uniform_points(8000, 204)) collinear_start.push_back(p);
  // Each point outside the hull of those before it, on a parabola,
  // alternately left and right.
  Points parabola;
  for (int i = 0; i < 4000; i++) {
    float x = static_cast<float>(i % 2 == 0 ? i : -i);
    parabola.push_back({x, x * x * 0.25f, 0.0f});
  }
  std::mt19937 rng(205);
  Points crowded(30000);
  for (Point3& p : crowded) p = {static_cast<float>(rng() % 200), static_cast<float>(rng() % 200), 0};
  // Two rows whose walks outrun their step bound.
  Points strip;
  for (int i = 0; i < 6000; i++) {
    strip.push_back({static_cast<float>(i), 0, 0});
    strip.push_back({static_cast<float>(i) + 0.5f, 1, 0});
  }
  shuffle_points(strip, 206);
  // Cocircular quadruples on circles around a centre, in rings.
  Points rings;
  for (int ring = 1; ring <= 40; ring++) {
    for (int k = 0; k < 4 * ring; k++) {
      int x = ring, y = 0;  // lattice points at Chebyshev distance ring
      int side = k / ring, pos = k % ring;
      if (side == 0) { x = ring; y = -ring + 2 * pos; }
      if (side == 1) { x = ring - 2 * pos; y = ring; }
      if (side == 2) { x = -ring; y = ring - 2 * pos; }
      if (side == 3) { x = -ring + 2 * pos; y = -ring; }
      rings.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(ring)});
    }
  }

  Case cases[] = {
      {"uniform", uniform_points(30000, 200), true, false, 0xf668da28bd2fa315,
       0x7c0571936389c840},
      {"scan lines", scanline_points(60000, 207), true, false, 0xfa0cbd41e9da226e,
       0xff0ae56df6e008ed},
      {"scan lines, no hints", scanline_points(30000, 208), false, false, 0x5fdb0b8874aa8156,
       0x75861c4b686d1579},
      {"lattice, row order", lattice_points(120, 120), true, false, 0x5673ef33dec1cc4d,
       0x353d15837c53711a},
      {"lattice, random order", lattice_shuffled, true, false, 0xaef535c773dd9293,
       0x8a6cf432f98c01bc},
      {"duplicates", duplicates, true, false, 0x87ce1b6e485aa4d5,
       0x100373df87ab6b5d},
      {"collinear start", collinear_start, true, false, 0xcef19570017e6ae3,
       0x2202040f740671ca},
      {"parabola outwards", parabola, true, false, 0xc06816c0ef320266,
       0x1d2b07d96fb24aea},
      {"crowded lattice", crowded, true, false, 0x14090736507a0174,
       0x3c0253ee71e7c335},
      {"two rows", strip, true, false, 0x6d0c2eed037e5a42,
       0x2dd51fdce7f165e2},
      {"rings", rings, true, false, 0x2fe588268d36fcad,
       0x2c911b8a78606069},
      {"kept around control points", kept_around_control_points(60, 209), true, false, 0x2373a53f8cc79c30,
       0x76830a3010232912},
      {"hull only", uniform_points(20000, 210), true, true, 0x75b624790cadfea6,
       0xb85b43f66b324b0a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tin_set_hints(c.hints);
    ASSERT_TRUE(build_tin(c.points, c.hull_only));
    tin_set_hints(true);
    expect_as_recorded(c.points, c.tin, c.locations);
  }
}

// All points of real airborne tiles, relative to the header minimum, in file
// order.
TEST(TinIdentity, RealTilesSameAsRecorded) {
  struct Case {
    const char* name;
    uint64_t tin;
    uint64_t locations;
  };
  const Case cases[] = {
      {"autzen_trim.las", 0xdb92bd8603b88a93, 0x6f7752eef94b478e},
      {"4_6_crop.las", 0x6503ef6464d12e76, 0x255e8f69824ac212},
      {"LASexample2.las", 0x5d9241f0d8a09d47, 0x3162ee99de7afb65},
      {"hexbin-crop.las", 0xcd72fffb65987610, 0xe29cb3af2d3bbe99},
      {"ign_ground_tiles/test_data_77050_627760_LA93_IGN69_ground.las", 0xfc84c2a7bffcfb1b, 0x5caa57e33a59973f},
  };
  SKIP_WITHOUT_REAL_DATA();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Points points = read_las_points(lastest::real_file(c.name));
    ASSERT_FALSE(points.empty());
    ASSERT_TRUE(build_tin(points));
    expect_as_recorded(points, c.tin, c.locations);
  }
}

}  // namespace
