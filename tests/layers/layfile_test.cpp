// Layer files as files: their names, damaged files refused with the message
// that names the damage, the number of layers loaded, and appending after
// the layers an applier loaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "io/lasreader_las.h"
#include "layers/lasapply.h"
#include "layers/laslayer_options.h"
#include "layers/laslayer_raw.h"
#include "layers/lasmodify.h"
#include "layers/layer_fixture.h"
#include "layers/layfile.h"
#include "support/tempdir.h"

namespace {

// The extension is swapped for .lay, or .lay is appended when there is none. A null or empty
// directory puts the layer file beside the point file. Otherwise only the base name is kept and
// placed in the directory, without a doubled slash, even after backslash separators.
TEST(LayFileName, BesideOrInTheDirectory) {
  struct Case {
    const char* point_file;
    const char* directory;
    const char* expected;
  };
  const Case cases[] = {
      {"tile.las", nullptr, "tile.lay"},
      {"data/tile.qpk", "", "data/tile.lay"},
      {"data/tile.las", "layers", "layers/tile.lay"},
      {"data/tile.las", "layers/", "layers/tile.lay"},
      {"C:\\data\\tile.las", "layers", "layers/tile.lay"},
      {"a", nullptr, "a.lay"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point_file);
    EXPECT_EQ(layfile::name_for(c.point_file, c.directory), c.expected);
  }
}

// The raw LAS 1.2 format 1 entry, which every Files fixture writes.
const laytest::PointFile& las12 = laytest::point_files[0];

// A point file and a layer file with one transform layer (description "d")
// or one 32-bit replace Z layer.
struct Files {
  lastest::TempDir dir;
  std::string points = dir.file("p.las");
  std::string lay = dir.file("p.lay");

  Files() { EXPECT_TRUE(laytest::write_point_file(points, las12)); }

  // No points are passed through, hence the expected warning about 0 of 300 points. With
  // applier_count above zero, the source is an applier that has already loaded that many layers.
  // An appended layer then follows those layers and replaces any later ones.
  void write_transform(const char* text, bool append = false, uint32_t applier_count = 0) {
    LASreaderLAS reader;
    ASSERT_TRUE(reader.open(points.c_str()));
    std::unique_ptr<LASapply> applier;
    LASreader* source = &reader;
    if (applier_count > 0) {
      applier = std::make_unique<LASapply>();
      ASSERT_TRUE(applier->open(points.c_str(), &reader, 0));
      ASSERT_TRUE(applier->load(static_cast<int32_t>(applier_count)));
      source = applier.get();
    }
    // The modifier is built on the header of the source it will read, the applier's when one is
    // used.
    LASmodify modify(&source->header);
    // Adds a transform layer with field mask 0x400030 and description "d"; the byte offsets below
    // rely on that description.
    ASSERT_TRUE(modify.transform_points(text, 0x400030, "d"));
    ASSERT_TRUE(modify.open(points.c_str(), source, append, 0, 0));
    testing::internal::CaptureStderr();
    EXPECT_GT(modify.close(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: written 0 points but expected 300 points\n");
  }

  // Unlike write_transform, every point is passed through, so the layer holds one 32-bit Z value
  // per point.
  void write_replace_z() {
    LASreaderLAS reader;
    ASSERT_TRUE(reader.open(points.c_str()));
    LASmodify modify(&reader.header);
    ASSERT_TRUE(modify.add_layer(std::make_unique<LASlayerReplaceZRaw>(32)));
    ASSERT_TRUE(modify.open(points.c_str(), &reader, false, 0, 0));
    while (reader.read_point()) ASSERT_TRUE(modify.write_point(&reader.point));
    EXPECT_GT(modify.close(), 0);
  }

  // Opens and loads `count` layers; the messages printed, and whether it
  // worked.
  std::string load(bool* loaded, int32_t count = 2147483647, std::vector<laytest::Record>* records = nullptr) {
    LASreaderLAS reader;
    EXPECT_TRUE(reader.open(points.c_str()));
    LASapply apply;
    testing::internal::CaptureStderr();
    *loaded = apply.open(points.c_str(), &reader, 0) && apply.load(count);
    if (*loaded && records != nullptr) *records = laytest::read_all(apply);
    return testing::internal::GetCapturedStderr();
  }

  // Overwrites bytes in the layer file in place; the assertion keeps the patch inside the file.
  void patch(int64_t offset, const std::vector<uint8_t>& bytes) {
    std::string content = lastest::read_file(lay);
    ASSERT_LE(offset + bytes.size(), content.size());
    std::memcpy(&content[offset], bytes.data(), bytes.size());
    write(content);
  }
  // Binary mode writes the bytes unchanged; this also serves to truncate the file.
  void write(const std::string& content) {
    FILE* f = std::fopen(lay.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), f), content.size());
    std::fclose(f);
  }
};

// Where the first layer's parts are, for the transform layer of
// write_transform: the fixed layer header, then the values of mask
// 0x702030 (2 x 32 + 5 x 4 + 3 x 16 bytes), the description "d", the
// specialized header.
constexpr int64_t first_layer = 276;
// That is 276 + 44 + 132 + 1 = 453. Adding the 20-byte specialized header gives the layer size of
// 197 that the messages report.
constexpr int64_t specialized = first_layer + 44 + 132 + 1;

// Little-endian encoders for patching fields.
std::vector<uint8_t> u32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
std::vector<uint8_t> u16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

// A damaged LAY header adds the message about reading and checking the LAY header. A damaged layer
// reports which layer failed to load. The no_layers, reserved2 and global_encoding cases only warn
// and still load. The transform_text case replaces byte 13 of "-translate_z 2.5", the '2', which
// leaves the invalid number "x.5".
TEST(LayFileDamage, RefusedWithItsMessage) {
  const std::string header_failed = "ERROR: reading and checking LAY header\n";
  struct Case {
    const char* name;
    int64_t offset;
    std::vector<uint8_t> bytes;
    bool loads;
    std::string expected;
  };
  const Case cases[] = {
      {"signature", 0, {'X'}, false, "ERROR: wrong file signature 'XAYF'\n" + header_failed},
      {"encoding", 4, {'T'}, false, "ERROR: unknown file encoding 'TIN\n'\n" + header_failed},
      {"version_major", 8, {1}, false, "ERROR: unknown LAY version major 1\n" + header_failed},
      {"version_minor", 9, {2}, false, "ERROR: unknown LAY version minor 2\n" + header_failed},
      {"version_release", 10, u16(3), false, "ERROR: unknown LAY version release 3\n" + header_failed},
      {"compression", 12, u32(1), false, "ERROR: unknown LAY compression 1\n" + header_failed},
      {"no_layers", 16, u32(0), true, "WARNING: LAY file with 0 layers\n"},
      {"offset_to_layers", 20, u32(100), false,
       "ERROR: LAY file offset to layers of 100 smaller than minimum 276\n" + header_failed},
      {"reserved2", 40, {5}, true, "WARNING: unknown LAY reserved2 of 5\n"},
      {"file_source_ID", 56, u16(1), false, "ERROR: mismatch in header file_source_ID (LAY 1 LAS 4711)\n" + header_failed},
      {"global_encoding", 58, u16(1), true, "WARNING: mismatch in header global_encoding (LAY 1 LAS 0)\n"},
      {"guid_1", 60, u32(7), false,
       "ERROR: mismatch in header project_ID_GUID_data_1 (LAY 7 LAS 3735928559)\n" + header_failed},
      {"guid_2", 64, u16(7), false, "ERROR: mismatch in header project_ID_GUID_data_2 (LAY 7 LAS 4660)\n" + header_failed},
      {"guid_3", 66, u16(7), false, "ERROR: mismatch in header project_ID_GUID_data_3 (LAY 7 LAS 22136)\n" + header_failed},
      {"guid_4", 68, {'G'}, false,
       "ERROR: mismatch in header project_ID_GUID_data_4 (LAY 'Guid-end' LAS 'guid-end')\n" + header_failed},
      {"las_version_major", 76, {2}, false, "ERROR: mismatch in header version_major (LAY 2 LAS 1)\n" + header_failed},
      {"las_version_minor", 77, {4}, false, "ERROR: mismatch in header version_minor (LAY 4 LAS 2)\n" + header_failed},
      {"layer_type", first_layer + 8, u32(99), false,
       "ERROR: unknown layer of type 99 fields 0 compression 1\nERROR: loading LASlayer 1 of 1\n"},
      {"pointwise_kind", first_layer + 8, {1, 0, 0, 0, 4, 0, 0, 0, 2}, false,
       "ERROR: layer of type 1 (replace) fields 4 (Z) compression 2 is not supported\n"
       "ERROR: loading LASlayer 1 of 1\n"},
      {"layer_size_beyond_file", first_layer, u32(100000), false,
       "ERROR: layer size 100000 outside 44 to 197\nERROR: loading LASlayer 1 of 1\n"},
      {"header_size_small", first_layer + 40, u32(12), false,
       "ERROR: layer header_size 12 outside 44 to 197\nERROR: loading LASlayer 1 of 1\n"},
      {"transform_offset_to_data", specialized, u16(3), false,
       "ERROR: layer transform specialized header has offset_to_data 3 < 4\n"
       "ERROR: loading specialized header for LASlayer\nERROR: loading LASlayer 1 of 1\n"},
      {"transform_text_length", specialized + 2, u16(40), false,
       "ERROR: layer transform specialized header has transform string of length 40 beyond offset_to_data 20\n"
       "ERROR: loading specialized header for LASlayer\nERROR: loading LASlayer 1 of 1\n"},
      {"transform_text", specialized + 4 + 13, {'x'}, false,
       "ERROR: '-translate_z' needs 1 argument: offset but 'x.5' is no valid number\n"
       "ERROR: parsing layer transform '-translate_z x.5'\nERROR: initializing LASlayer 1 of 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files files;
    files.write_transform("-translate_z 2.5");
    files.patch(c.offset, c.bytes);
    bool loaded = false;
    EXPECT_EQ(files.load(&loaded), c.expected);
    EXPECT_EQ(loaded, c.loads);
  }
}

// Each cut names the field being read when the file ran out. Once inside the layer, the stored
// size 197 is checked against the bytes left, here 60.
TEST(LayFileDamage, CutShort) {
  struct Case {
    const char* name;
    size_t size;
    std::string expected;
  };
  const std::string header_failed = "ERROR: reading and checking LAY header\n";
  const Case cases[] = {
      {"empty", 0, "ERROR: reading file_signature\n" + header_failed},
      {"in_system_identifier", 100, "ERROR: reading header_system_identifier\n" + header_failed},
      {"in_bounds", 270, "ERROR: reading header_max_x\n" + header_failed},
      {"in_layer_header", first_layer + 10, "ERROR: reading layer type\nERROR: loading LASlayer 1 of 1\n"},
      {"in_modifications", first_layer + 60, "ERROR: layer size 197 outside 44 to 60\nERROR: loading LASlayer 1 of 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files files;
    files.write_transform("-translate_z 2.5");
    files.write(lastest::read_file(files.lay).substr(0, c.size));
    bool loaded = false;
    EXPECT_EQ(files.load(&loaded), c.expected);
    EXPECT_FALSE(loaded);
  }
}

// Point-wise data that ends early stops the points there and says so: the
// reader reports the input as incomplete, it does not end as if complete.
TEST(LayFileDamage, PointDataEndsEarly) {
  Files files;
  files.write_replace_z();
  std::string content = lastest::read_file(files.lay);
  content.resize(content.size() - 40);  // the Z values of the last ten points
  const std::vector<uint8_t> size = u32(static_cast<uint32_t>(content.size() - first_layer));
  std::memcpy(&content[first_layer], size.data(), 4);
  files.write(content);
  LASreaderLAS reader;
  ASSERT_TRUE(reader.open(files.points.c_str()));
  LASapply apply;
  ASSERT_TRUE(apply.open(files.points.c_str(), &reader, 0));
  ASSERT_TRUE(apply.load());
  testing::internal::CaptureStderr();
  const std::vector<laytest::Record> records = laytest::read_all(apply);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: data of layer 1 of 1 ends before point 291\n");
  EXPECT_EQ(records.size(), 290u);
  ASSERT_EQ(apply.get_incomplete_inputs().size(), 1u);
  EXPECT_EQ(apply.get_incomplete_inputs()[0].points_read, 290);
}

// Three translations: the count loads the first n, a negative count all but
// the last -n; appending after an applier that loaded two of three layers
// replaces the third.
TEST(LayFileLayers, CountAndAppend) {
  Files files;
  files.write_transform("-translate_z 1");
  files.write_transform("-translate_z 10", true);
  files.write_transform("-translate_z 100", true);
  struct Case {
    int32_t count;
    int32_t shift_Z;
  };
  const Case cases[] = {{2147483647, 11100}, {5, 11100}, {3, 11100}, {2, 1100}, {1, 100}, {0, 0},
                        {-1, 1100},          {-2, 100},  {-3, 0},    {-9, 0}};
  std::vector<laytest::Record> plain;
  {
    LASreaderLAS reader;
    ASSERT_TRUE(reader.open(files.points.c_str()));
    plain = laytest::read_all(reader);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    bool loaded = false;
    std::vector<laytest::Record> records;
    EXPECT_EQ(files.load(&loaded, c.count, &records), "");
    ASSERT_TRUE(loaded);
    ASSERT_EQ(records.size(), plain.size());
    EXPECT_EQ(records[7].Z, plain[7].Z + c.shift_Z);
  }
  const std::string three = lastest::read_file(files.lay);
  files.write_transform("-translate_z 1000", true, 2);
  const std::string replaced = lastest::read_file(files.lay);
  // The byte at offset 16 is the layer count, which stays 3 because the third layer was replaced,
  // not added.
  EXPECT_EQ(replaced[16], 3);
  bool loaded = false;
  std::vector<laytest::Record> records;
  EXPECT_EQ(files.load(&loaded, 2147483647, &records), "");
  ASSERT_TRUE(loaded);
  // The new third layer adds 1000 × 100 = 100000 on top of the first two layers' 1100.
  EXPECT_EQ(records[7].Z, plain[7].Z + 100000 + 1100);
  // The earlier layers are kept byte for byte.
  const size_t two_layers = three.size() * 2 / 3;
  // The comparison skips bytes 16 to 19, the layer count field.
  EXPECT_EQ(replaced.substr(0, 16), three.substr(0, 16));
  EXPECT_EQ(replaced.substr(20, two_layers - 20), three.substr(20, two_layers - 20));
}

// A transform missing its value is refused when added. Once the modifier is open, adding any layer
// is refused with a message naming the call.
TEST(LayFileLayers, ModifyRefusesLayersAfterOpen) {
  Files files;
  LASreaderLAS reader;
  ASSERT_TRUE(reader.open(files.points.c_str()));
  LASmodify modify(&reader.header);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(modify.transform_points("-translate_z", 0, "no value"));
  const std::string bad = testing::internal::GetCapturedStderr();
  EXPECT_NE(bad.find("ERROR: adding layer[0] transform_points\n"), std::string::npos) << bad;
  ASSERT_TRUE(modify.open(files.points.c_str(), &reader, false, 0, 0));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(modify.transform_points("-translate_z 1", 0, ""));
  EXPECT_FALSE(modify.filter_points("-keep_class 2", 0, ""));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: cannot call transform_points() after open()\nERROR: cannot call filter_points() after open()\n");
  // Discarding before any close must leave no new layer file behind.
  modify.discard();
  // A new file given up is not left behind.
  EXPECT_FALSE(std::ifstream(files.lay).good());
}

}  // namespace
