// Area queries with a spatial index: every query returns exactly the points,
// in the same order, that it returns without the index (raw and compressed
// files, LAS 1.2 and 1.4, the index beside the file and inside it), and an
// index that does not fit its file is refused and the whole file read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compression/qopack.h"
#include "index/lasindex.h"
#include "io/lasindexing.h"
#include "io/lasreader_las.h"
#include "io/lasreadopener.h"
#include "io/laswriter_las.h"
#include "las/bytestreamout_array.h"
#include "support/argvector.h"
#include "support/realdata.h"
#include "support/tempdir.h"

namespace {

struct XYZ {
  double x, y, z;
};

// A survey in flight-line order: strips along x, one after another in y,
// some points on whole metres (on cell mid lines and query edges), and a
// few far from the rest.
std::vector<XYZ> survey(uint32_t seed, int strips = 40, int per_strip = 500) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> jitter(-0.5, 0.5);
  std::vector<XYZ> points;
  for (int s = 0; s < strips; s++) {
    for (int i = 0; i < per_strip; i++) {
      const int along = s % 2 ? per_strip - 1 - i : i;  // back and forth
      double x = along * 1000.0 / per_strip + jitter(random);
      double y = s * 1000.0 / strips + 10 * jitter(random);
      if (i % 7 == 0) {
        x = std::round(x);
        y = std::round(y);
      }
      points.push_back({x, y, 100 + jitter(random)});
    }
  }
  points.push_back({-40.0, 1020.0, 1.0});
  points.push_back({1040.0, -30.0, 2.0});
  return points;
}

struct Layout {
  const char* name;
  uint8_t minor;
  uint8_t format;
  uint32_t compressor;
};

const Layout layouts[] = {
    {"LAS 1.2 raw", 2, 1, Qopack::COMPRESSOR_NONE},
    {"LAS 1.2 compressed", 2, 1, Qopack::COMPRESSOR_POINTWISE_CHUNKED},
    {"LAS 1.4 raw", 4, 6, Qopack::COMPRESSOR_NONE},
    {"LAS 1.4 compressed", 4, 6, Qopack::COMPRESSOR_LAYERED_CHUNKED},
};

// Writes the points; with `inside`, a LAS 1.4 file carries the index as an
// extended record. Small chunks, so that seeks land in many of them.
bool write_file(const std::string& path, const Layout& layout, const std::vector<XYZ>& points,
                const LASindex* inside = nullptr) {
  LASheader header;
  header.version_minor = layout.minor;
  if (layout.minor == 4) {
    header.header_size = 375;
    header.offset_to_point_data = 375;
  }
  header.point_data_format = layout.format;
  header.point_data_record_length = layout.format == 6 ? 30 : 28;
  header.x_scale_factor = header.y_scale_factor = header.z_scale_factor = 0.01;
  if (inside != nullptr) {
    ByteStreamOutArrayLE out;
    if (!inside->write(out)) return false;
    const int64_t size = out.get_size();
    if (!header.add_evlr(LASindex::record_user_id, LASindex::record_id, static_cast<uint64_t>(size),
                         out.take_data())) {
      return false;
    }
  }
  LASpoint point;
  if (!point.init(&header, header.point_data_format, header.point_data_record_length)) return false;
  LASwriterLAS writer;
  if (!writer.open(path.c_str(), &header, layout.compressor, 0, 997)) return false;
  double time = 0.0;
  for (const XYZ& p : points) {
    point.set_x(p.x);
    point.set_y(p.y);
    point.set_z(p.z);
    point.return_number = 1;
    point.number_of_returns = 1;
    if (layout.format == 6) {
      point.extended_return_number = 1;
      point.extended_number_of_returns = 1;
    }
    point.gps_time = time += 0.001;
    writer.update_inventory(&point);
    if (!writer.write_point(&point)) return false;
  }
  if (!writer.update_header(&header, true)) return false;
  return writer.close() > 0;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
  }
  return bytes;
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  fclose(f);
}

// Appends the index to a compressed file as a special extended record that
// the compression record announces.
void append_special_index(const std::string& path, const LASindex& index) {
  std::vector<uint8_t> bytes = read_bytes(path);
  ByteStreamOutArrayLE out;
  ASSERT_TRUE(index.write(out));
  const char* id = Qopack::vlr_user_id;
  const auto found = std::search(bytes.begin(), bytes.end(), id, id + strlen(id));
  ASSERT_NE(found, bytes.end());
  const size_t payload = static_cast<size_t>(found - bytes.begin()) - 2 + 54;
  // One other record first, which the reader steps over by its length.
  const int64_t offset = static_cast<int64_t>(bytes.size());
  const int64_t count = 2;
  memcpy(bytes.data() + payload + 16, &count, 8);
  memcpy(bytes.data() + payload + 24, &offset, 8);
  auto append_record = [&](const char* user_id, uint16_t record_id, const uint8_t* data, uint64_t length) {
    uint8_t head[60] = {};
    strncpy(reinterpret_cast<char*>(head) + 2, user_id, 16);
    memcpy(head + 18, &record_id, 2);
    memcpy(head + 20, &length, 8);
    bytes.insert(bytes.end(), head, head + 60);
    bytes.insert(bytes.end(), data, data + length);
  };
  const uint8_t other[5] = {1, 2, 3, 4, 5};
  append_record("other", 7, other, sizeof(other));
  append_record(LASindex::record_user_id, LASindex::record_id, out.get_data(), static_cast<uint64_t>(out.get_size()));
  write_bytes(path, bytes);
}

struct Query {
  const char* name;
  int kind;  // 0 rectangle, 1 tile, 2 circle
  double a, b, c, d;
};

const Query queries[] = {
    {"rectangle", 0, 200, 300, 260, 360},
    {"rectangle on whole metres", 0, 500, 500, 625, 550},
    {"thin rectangle", 0, 0, 412, 1000, 413},
    {"rectangle over the edge", 0, -100, -100, 20, 20},
    {"rectangle beside the points", 0, 2000, 2000, 2100, 2100},
    {"tile", 1, 750, 125, 62.5, 0},
    {"tile on whole metres", 1, 100, 100, 50, 0},
    {"circle", 2, 333.3, 666.6, 40, 0},
    {"circle of negative radius", 2, 600, 200, -25, 0},
    {"circle around a lone point", 2, -40, 1020, 0.5, 0},
    {"everything", 0, -1000, -1000, 3000, 3000},
};

struct Got {
  int64_t index;
  int32_t X, Y, Z;
  bool operator==(const Got& o) const { return index == o.index && X == o.X && Y == o.Y && Z == o.Z; }
};

void apply(LASreader& reader, const Query& q) {
  bool ok = true;
  if (q.kind == 0) ok = reader.inside_rectangle(q.a, q.b, q.c, q.d);
  if (q.kind == 1) ok = reader.inside_tile(static_cast<float>(q.a), static_cast<float>(q.b), static_cast<float>(q.c));
  if (q.kind == 2) ok = reader.inside_circle(q.a, q.b, q.c);
  ASSERT_TRUE(ok);
}

std::vector<Got> read_all(LASreader& reader) {
  std::vector<Got> got;
  while (reader.read_point()) got.push_back({reader.p_count - 1, reader.point.X, reader.point.Y, reader.point.Z});
  return got;
}

enum class Place { beside, inside };

// Reads every query with and without the index and compares. The index
// must select fewer than `most` point indices for the small areas.
void expect_same_answers(const std::string& path, Place place, uint64_t most) {
  for (const Query& q : queries) {
    SCOPED_TRACE(q.name);
    LASreaderLAS plain;
    ASSERT_TRUE(plain.open(path.c_str()));
    plain.set_index(nullptr);
    apply(plain, q);
    const std::vector<Got> expected = read_all(plain);

    LASreaderLAS indexed;
    ASSERT_TRUE(indexed.open(path.c_str()));
    if (place == Place::beside) {
      ASSERT_EQ(indexed.get_index(), nullptr);
      ASSERT_TRUE(indexed.read_index_beside(path.c_str()));
    }
    ASSERT_NE(indexed.get_index(), nullptr);
    apply(indexed, q);
    const std::vector<Got> got = read_all(indexed);
    EXPECT_TRUE(got == expected) << got.size() << " points instead of " << expected.size();
    EXPECT_TRUE(indexed.get_incomplete_inputs().empty());
    if (std::string(q.name) != "everything") {
      EXPECT_LT(indexed.get_index()->get_total(), most);
    }
  }
}

TEST(LASreaderIndexed, SameAnswersAsWithoutTheIndex) {
  const std::vector<XYZ> points = survey(11);
  const LASindexSettings settings_table[] = {{0.0, 1000, 1000}, {10.0, 50, 20}};
  for (const Layout& layout : layouts) {
    for (const LASindexSettings& settings : settings_table) {
      SCOPED_TRACE(layout.name);
      SCOPED_TRACE(settings.tile_size);
      lastest::TempDir dir;
      const std::string path = dir.file("survey.las");
      ASSERT_TRUE(write_file(path, layout, points));
      const std::unique_ptr<LASindex> index = build_index(path.c_str(), settings);
      ASSERT_NE(index, nullptr);
      ASSERT_TRUE(index->write(LASindex::get_index_name(path.c_str()).c_str()));
      // A large writer's threshold joins the runs of neighbouring strips.
      const uint64_t most = settings.threshold > 100 ? points.size() : points.size() / 8;
      expect_same_answers(path, Place::beside, most);

      // The same index inside the file: an extended record of LAS 1.4, a
      // special extended record of a compressed LAS 1.2 file.
      ASSERT_EQ(std::remove(LASindex::get_index_name(path.c_str()).c_str()), 0);
      if (layout.minor == 4) {
        ASSERT_TRUE(write_file(path, layout, points, index.get()));
      } else if (layout.compressor != Qopack::COMPRESSOR_NONE) {
        append_special_index(path, *index);
      } else {
        continue;
      }
      expect_same_answers(path, Place::inside, most);
    }
  }
}

// The index of one file beside another that has other points: refused with
// its message, and the query reads the whole file.
TEST(LASreaderIndexed, MismatchingIndexIsRefusedAndTheFileReadWhole) {
  lastest::TempDir dir;
  const std::vector<XYZ> points = survey(12);
  const std::string path = dir.file("a.las");
  ASSERT_TRUE(write_file(path, layouts[1], points));
  const std::string other = dir.file("b.las");
  std::vector<XYZ> more = points;
  more.push_back({10, 10, 10});
  ASSERT_TRUE(write_file(other, layouts[1], more));
  std::unique_ptr<LASindex> index = build_index(other.c_str(), {});
  ASSERT_NE(index, nullptr);
  ASSERT_TRUE(index->write(dir.file("a.lax").c_str()));

  LASreaderLAS reader;
  ASSERT_TRUE(reader.open(path.c_str()));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(reader.read_index_beside(path.c_str()));
  const std::string printed = testing::internal::GetCapturedStderr();
  const std::string n = std::to_string(points.size());
  EXPECT_EQ(printed.rfind("ERROR (LASindex): interval " + n + " to " + n + " of cell ", 0), 0u) << printed;
  EXPECT_NE(printed.find(" lies outside the " + n + " points of '" + path + "'\n"), std::string::npos) << printed;
  EXPECT_EQ(reader.get_index(), nullptr);
  ASSERT_TRUE(reader.inside_circle(500, 500, 100));
  LASreaderLAS plain;
  ASSERT_TRUE(plain.open(path.c_str()));
  ASSERT_TRUE(plain.inside_circle(500, 500, 100));
  EXPECT_TRUE(read_all(reader) == read_all(plain));
}

// Damaged index files beside a file: each prints its message, and the read
// opener's query answers as without an index.
TEST(LASreaderIndexed, DamagedIndexFileFallsBackToReadingAllPoints) {
  lastest::TempDir dir;
  const std::vector<XYZ> points = survey(13, 10, 300);
  const std::string path = dir.file("d.las");
  ASSERT_TRUE(write_file(path, layouts[1], points));
  std::unique_ptr<LASindex> index = build_index(path.c_str(), {5.0, 0, 1});
  ASSERT_NE(index, nullptr);
  ByteStreamOutArrayLE out;
  ASSERT_TRUE(index->write(out));
  const std::vector<uint8_t> good(out.get_data(), out.get_data() + out.get_size());
  const std::string lax = dir.file("d.lax");

  struct Case {
    const char* name;
    size_t cut;  // 0: keep all
    size_t at;   // patch a u32 there when `patch`
    bool patch;
    uint32_t value;
    std::string message;
  };
  const std::string cannot_read = "ERROR (LASindex): cannot read '" + lax + "'\n";
  const std::string n = std::to_string(points.size());
  // The last four bytes are the end of the last interval of the last cell.
  const Case cases[] = {
      {"truncated in the last interval", good.size() - 3, 0, false, 0,
       "ERROR (LASinterval): reading end " + std::to_string(index->get_interval()->get_cells().rbegin()->second.intervals.size() - 1) +
           " of interval\nERROR (LASindex): reading LASinterval\n" + cannot_read},
      {"wrong signature", 0, 0, true, 0x21212121u, "ERROR (LASindex): wrong signature !!!! instead of 'LASX'\n" + cannot_read},
      {"cell count too large", 0, 60, true, 0xFFFFFFF0u,
       "ERROR (LASinterval): reading cell index\nERROR (LASindex): reading LASinterval\n" + cannot_read},
      {"interval beyond the point count", 0, good.size() - 4, true, static_cast<uint32_t>(points.size()),
       "lies outside the " + n + " points of '" + path + "'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    if (c.cut) bytes.resize(c.cut);
    if (c.patch) memcpy(bytes.data() + c.at, &c.value, 4);
    write_bytes(lax, bytes);

    lastest::ArgVector args({"-i", path, "-inside", "100", "100", "600", "200"});
    LASreadOpener opener;
    ASSERT_TRUE(opener.parse(args.argc(), args.argv()));
    testing::internal::CaptureStderr();
    std::unique_ptr<LASreader> reader(opener.open());
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->get_index(), nullptr);
    if (c.message.rfind("ERROR", 0) == 0) {
      EXPECT_EQ(printed, c.message);
    } else {
      EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    }
    LASreaderLAS plain;
    ASSERT_TRUE(plain.open(path.c_str()));
    ASSERT_TRUE(plain.inside_rectangle(100, 100, 600, 200));
    EXPECT_TRUE(read_all(*reader) == read_all(plain));
  }
}

// The read opener loads the index beside each file, also for the merged
// reader (one index per file), and answers as without them.
TEST(LASreaderIndexed, OpenerAndMergedReaderUseTheIndexBesideEachFile) {
  lastest::TempDir dir;
  std::vector<std::string> names;
  for (int f = 0; f < 3; f++) {
    std::vector<XYZ> points = survey(20 + f, 12, 300);
    for (XYZ& p : points) p.x += f * 700.0;
    const std::string path = dir.file("tile" + std::to_string(f) + (f == 1 ? ".qpk" : ".las"));
    ASSERT_TRUE(write_file(path, layouts[f == 1 ? 1 : 0], points));
    names.push_back(path);
  }
  const std::vector<std::string> area = {"-inside", "650", "100", "1500", "400"};
  auto run = [&](bool merged) {
    std::vector<std::string> a = {"-i"};
    a.insert(a.end(), names.begin(), names.end());
    a.insert(a.end(), area.begin(), area.end());
    if (merged) a.push_back("-merged");
    lastest::ArgVector args(a);
    LASreadOpener opener;
    EXPECT_TRUE(opener.parse(args.argc(), args.argv()));
    std::vector<Got> got;
    while (LASreader* r = opener.open()) {
      std::unique_ptr<LASreader> reader(r);
      const std::vector<Got> part = read_all(*reader);
      got.insert(got.end(), part.begin(), part.end());
      if (!merged) {
        EXPECT_EQ(reader->get_index() != nullptr, lastest::list_dir(dir.get_path()).size() > 3);
      }
      if (merged) break;
    }
    return got;
  };
  const std::vector<Got> plain_single = run(false);
  const std::vector<Got> plain_merged = run(true);
  ASSERT_FALSE(plain_merged.empty());
  for (const std::string& name : names) {
    const std::unique_ptr<LASindex> index = build_index(name.c_str(), {20.0, 1000, 10});
    ASSERT_NE(index, nullptr);
    ASSERT_TRUE(index->write(LASindex::get_index_name(name.c_str()).c_str()));
  }
  EXPECT_TRUE(run(false) == plain_single);
  EXPECT_TRUE(run(true) == plain_merged);

  // The merged reader looks for each file's own index: a damaged one is
  // named when its file comes up, and that file is read whole.
  const std::string lax = LASindex::get_index_name(names[1].c_str());
  const std::string damaged = "LASY" + std::string(60, '\0');
  FILE* f = fopen(lax.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(damaged.data(), 1, damaged.size(), f);
  fclose(f);
  testing::internal::CaptureStderr();
  const std::vector<Got> merged_damaged = run(true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR (LASindex): wrong signature LASY instead of 'LASX'\nERROR (LASindex): cannot read '" + lax + "'\n");
  EXPECT_TRUE(merged_damaged == plain_merged);
}

// The real tiles: our index of each, read back equal, and the same answers.
// Whether a file holds every point it announces, told without reading its
// points: what decides that a file may be read only in part (or not at all).
TEST(LASreaderIndexed, HoldsAnnouncedPointsTellsDamageFromHeaderSizeAndChunkTable) {
  enum class Damage { none, cut_in_the_points, cut_at_the_end, count_raised, table_damaged };
  const struct {
    const char* name;
    Damage damage;
  } damages[] = {{"intact", Damage::none},
                 {"cut in the points", Damage::cut_in_the_points},
                 {"cut by a few bytes", Damage::cut_at_the_end},
                 {"count raised", Damage::count_raised},
                 {"chunk table damaged", Damage::table_damaged}};
  const std::vector<XYZ> points = survey(5, 10, 400);
  for (const Layout& layout : layouts) {
    const bool compressed = layout.compressor != Qopack::COMPRESSOR_NONE;
    for (const auto& d : damages) {
      if (d.damage == Damage::table_damaged && !compressed) continue;
      SCOPED_TRACE(std::string(layout.name) + ", " + d.name);
      lastest::TempDir dir;
      const std::string path = dir.file("f.las");
      ASSERT_TRUE(write_file(path, layout, points));
      std::vector<uint8_t> bytes = read_bytes(path);
      uint32_t point_data = 0;
      std::memcpy(&point_data, bytes.data() + 96, 4);
      int64_t table = 0;
      std::memcpy(&table, bytes.data() + point_data, 8);
      switch (d.damage) {
        case Damage::none:
          break;
        case Damage::cut_in_the_points:
          bytes.resize(point_data + (bytes.size() - point_data) / 2);
          break;
        case Damage::cut_at_the_end:
          bytes.resize(bytes.size() - 3);
          break;
        case Damage::count_raised: {
          // Beyond what the file's chunks hold, too.
          const uint64_t count = points.size() + 1000;
          if (layout.minor == 4) {
            std::memcpy(bytes.data() + 247, &count, 8);
          } else {
            std::memcpy(bytes.data() + 107, &count, 4);
          }
          break;
        }
        case Damage::table_damaged:
          bytes[static_cast<size_t>(table) + 9] ^= 0x5A;
          break;
      }
      write_bytes(path, bytes);
      LASreaderLAS reader;
      ASSERT_TRUE(reader.open(path.c_str()));
      EXPECT_EQ(reader.holds_announced_points(), d.damage == Damage::none);
      reader.close();
    }
  }
}

TEST(LASreaderIndexed, RealTilesAnswerAsWithoutTheIndex) {
  SKIP_WITHOUT_REAL_DATA();
  const char* tiles[] = {"autzen_trim.las", "autzen_trim_7.las", "4_6_crop.las", "LASexample2.las",
                         "792000_6272000-50mx100m-left.las"};
  for (const char* tile : tiles) {
    SCOPED_TRACE(tile);
    const std::string source = lastest::real_file(tile);
    LASreaderLAS probe;
    ASSERT_TRUE(probe.open(source.c_str()));
    const double min_x = probe.header.min_x, min_y = probe.header.min_y;
    const double w = probe.header.max_x - min_x, h = probe.header.max_y - min_y;
    const int64_t npoints = probe.npoints;
    probe.close();

    // The index goes beside a link to the tile (the tiles' folder is not ours).
    lastest::TempDir dir;
    const std::string path = dir.file("tile.las");
    ASSERT_EQ(symlink(source.c_str(), path.c_str()), 0);
    const std::unique_ptr<LASindex> index = build_index(path.c_str(), {0.0, 1000, 1000});
    ASSERT_NE(index, nullptr);
    const std::string lax = LASindex::get_index_name(path.c_str());
    ASSERT_TRUE(index->write(lax.c_str()));
    LASindex back;
    ASSERT_TRUE(back.read(path.c_str()));
    EXPECT_EQ(back.get_interval()->get_number_cells(), index->get_interval()->get_number_cells());
    EXPECT_TRUE(back.matches(npoints, min_x, min_y, min_x + w, min_y + h, tile));

    const Query tile_queries[] = {
        {"rectangle", 0, min_x + 0.3 * w, min_y + 0.3 * h, min_x + 0.45 * w, min_y + 0.4 * h},
        {"tile", 1, min_x + 0.6 * w, min_y + 0.1 * h, static_cast<double>(static_cast<float>(0.2 * w)), 0},
        {"circle", 2, min_x + 0.5 * w, min_y + 0.5 * h, 0.1 * w, 0},
    };
    for (const Query& q : tile_queries) {
      SCOPED_TRACE(q.name);
      LASreaderLAS plain;
      ASSERT_TRUE(plain.open(path.c_str()));
      apply(plain, q);
      const std::vector<Got> expected = read_all(plain);
      LASreaderLAS indexed;
      ASSERT_TRUE(indexed.open(path.c_str()));
      ASSERT_TRUE(indexed.read_index_beside(path.c_str()));
      apply(indexed, q);
      EXPECT_TRUE(read_all(indexed) == expected);
      EXPECT_FALSE(expected.empty());
    }
  }
}

}  // namespace
