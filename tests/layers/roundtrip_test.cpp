// Every layer kind written by LASmodify and read back by LASapply over LAS
// 1.2 and 1.4 point files, raw and compressed: the points read through the
// layer are the points the writer was given (and the ones the ignore set
// skips stay as they are in the point file).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/lasreader_las.h"
#include "layers/lasapply.h"
#include "layers/laslayer_options.h"
#include "layers/laslayer_raw.h"
#include "layers/lasmodify.h"
#include "layers/layer_fixture.h"
#include "support/tempdir.h"

namespace {

using laytest::Record;

// One layer kind under test. make builds a fresh layer for each write. change edits each point
// before LASmodify writes it, and a null change writes the point as read. expect turns the records
// read straight from the point file into those LASapply should give.
struct LayerCase {
  const char* name;
  // Called once per write_layer run, so each point file gets a layer of its own, handed to
  // LASmodify::add_layer as a unique_ptr.
  std::function<std::unique_ptr<LASlayer>()> make;
  // What the writer gives for point i (nothing: the point as read).
  std::function<void(LASpoint&, int)> change;
  // The records read through the layer, from those of the point file.
  std::function<std::vector<Record>(std::vector<Record>)> expect;
  // write_layer writes number_of_points + appended points. Indices past the point file's count are
  // filled by laytest::fill_point with that index, so expect must add the same points.
  int appended = 0;  // points written after the point file's
};

// All eight words are zero, so no class is ignored and with_ignore's mask alone decides which
// points the layer skips.
const uint32_t no_classes[8] = {};

// Sets the ignore set before the layer goes to LASmodify and gives the same layer back, so a case
// can build it in one expression.
std::unique_ptr<LASlayer> with_ignore(std::unique_ptr<LASlayer> layer, uint32_t mask, const uint32_t* classes) {
  layer->set_ignore(mask, classes);
  return layer;
}

// Class 2 (ground) in word 0.
const uint32_t ground[8] = {1u << 2};

// Alternates sign and stays within ±29999, e.g. i=3 gives -303 and i=4 gives 404. This fits 16
// signed bits alone and still fits an int32 after the ×1000 of the 32-bit case.
int32_t new_Z(int i) { return (i % 2 ? -1 : 1) * (i * 101 % 30000); }

// The test's model of the points LASignore::last_of_many skips: a return numbered at or past the
// last of at least two.
bool is_last_of_many(const Record& r) { return r.number_of_returns >= 2 && r.return_number >= r.number_of_returns; }

std::vector<LayerCase> layer_cases() {
  return {
      {"transform", [] {
         auto l = std::make_unique<LASlayerTransform>();
         // expect models the 2.5 translation as 250 integer Z units and doubles intensity, with
         // the cast keeping only 16 bits.
         l->set_text("-translate_z 2.5 -scale_intensity 2");
         return l;
       },
       nullptr,
       [](std::vector<Record> r) {
         for (Record& x : r) {
           x.Z += 250;
           x.intensity = static_cast<uint16_t>(x.intensity * 2);
         }
         return r;
       }},
      {"filter", [] {
         auto l = std::make_unique<LASlayerFilter>();
         l->set_text("-drop_class 3 5");
         return l;
       },
       nullptr,
       [](std::vector<Record> r) {
         std::vector<Record> kept;
         for (const Record& x : r) {
           // Kept records keep their order, so indices after a dropped point shift down.
           if (x.classification != 3 && x.classification != 5) kept.push_back(x);
         }
         return kept;
       }},
      {"replace_Z_32_bits_but_ground",
       [] { return with_ignore(std::make_unique<LASlayerReplaceZRaw>(32), 0x1, ground); },
       [](LASpoint& p, int i) {
         // The writer sees the raw point, whose class lives in extended_classification for
         // extended types. Ground points keep their Z, as the ignore set skips them and expect
         // leaves them alone.
         if ((p.extended_point_type ? p.extended_classification : p.classification) != 2) p.Z = new_Z(i) * 1000;
       },
       [](std::vector<Record> r) {
         for (size_t i = 0; i < r.size(); i++) {
           // Record carries one classification field for both point families, so the ground test
           // is a plain compare with 2.
           if (r[i].classification != 2) r[i].Z = new_Z(static_cast<int>(i)) * 1000;
         }
         return r;
       }},
      {"replace_Z_16_bits", [] { return std::make_unique<LASlayerReplaceZRaw>(16); },
       [](LASpoint& p, int i) { p.Z = new_Z(i); },
       [](std::vector<Record> r) {
         for (size_t i = 0; i < r.size(); i++) r[i].Z = new_Z(static_cast<int>(i));
         return r;
       }},
      {"add_RGB_but_last_returns",
       [] { return with_ignore(std::make_unique<LASlayerAddRGBRaw>(), LASignore::last_of_many, no_classes); },
       [](LASpoint& p, int i) {
         p.rgb[0] = static_cast<uint16_t>(i * 3);
         p.rgb[1] = static_cast<uint16_t>(65535 - i);
         // Wraps at 16 bits: for i=300, 76800 becomes 11264.
         p.rgb[2] = static_cast<uint16_t>(i << 8);
       },
       [](std::vector<Record> r) {
         for (size_t i = 0; i < r.size(); i++) {
           // Skipped points keep the colour they had in the point file.
           if (is_last_of_many(r[i])) continue;
           r[i].rgb[0] = static_cast<uint16_t>(i * 3);
           r[i].rgb[1] = static_cast<uint16_t>(65535 - i);
           r[i].rgb[2] = static_cast<uint16_t>(i << 8);
         }
         return r;
       }},
      // Three values and a few rare ones: the dictionary grows past two,
      // four and eight entries.
      {"replace_classification_but_single_returns",
       [] {
         return with_ignore(std::make_unique<LASlayerReplaceClassificationRaw>(8), LASignore::single, no_classes);
       },
       [](LASpoint& p, int i) { p.set_classification(static_cast<uint8_t>(i % 50 == 7 ? 10 + i / 50 : i % 3 + 1)); },
       [](std::vector<Record> r) {
         for (size_t i = 0; i < r.size(); i++) {
           // The test's model of LASignore::single: points with fewer than two returns keep their
           // file class.
           if (r[i].number_of_returns < 2) continue;
           r[i].classification = static_cast<uint8_t>(i % 50 == 7 ? 10 + i / 50 : i % 3 + 1);
         }
         return r;
       }},
      {"replace_user_data_5_bits", [] { return std::make_unique<LASlayerReplaceUserDataRaw>(false, 5); },
       [](LASpoint& p, int i) { p.user_data = static_cast<uint8_t>(31 - i % 32); },
       [](std::vector<Record> r) {
         for (size_t i = 0; i < r.size(); i++) r[i].user_data = static_cast<uint8_t>(31 - i % 32);
         return r;
       }},
      {"replace_user_data_few_values", [] { return std::make_unique<LASlayerReplaceUserDataRaw>(true, 8); },
       [](LASpoint& p, int i) { p.user_data = static_cast<uint8_t>(i % 4 == 0 ? 200 : 17); },
       [](std::vector<Record> r) {
         for (size_t i = 0; i < r.size(); i++) r[i].user_data = static_cast<uint8_t>(i % 4 == 0 ? 200 : 17);
         return r;
       }},
      {"append_points", [] { return std::make_unique<LASlayerAppendPointsRaw>(laytest::number_of_points); },
       nullptr,
       [](std::vector<Record> r) {
         // Builds the five appended records with fill_point at the indices write_layer uses, from
         // a format-1 point. The test thus expects record_of to give the same record whatever the
         // point file's format.
         for (int k = 0; k < 5; k++) {
           LASpoint p;
           LASheader h;
           EXPECT_TRUE(p.init(&h, 1, 28));
           laytest::fill_point(p, laytest::number_of_points + k);
           Record x = laytest::record_of(p);
           r.push_back(x);
         }
         return r;
       },
       5},
  };
}

// Writes the layer of `c` for the point file at `path`.
void write_layer(const std::string& path, const laytest::PointFile& f, const LayerCase& c) {
  LASreaderLAS reader;
  ASSERT_TRUE(reader.open(path.c_str()));
  // LASmodify takes the point file's header, gets its layer, and only then is opened on the path
  // and the open reader.
  LASmodify modify(&reader.header);
  ASSERT_TRUE(modify.add_layer(c.make()));
  ASSERT_TRUE(modify.open(path.c_str(), &reader, false, 0, 0));
  LASpoint point;
  // Same format and record length as the file, so copying reader.point and filling appended points
  // share one layout.
  ASSERT_TRUE(point.init(&reader.header, f.format, reader.header.point_data_record_length));
  for (int i = 0; i < laytest::number_of_points + c.appended; i++) {
    if (i < laytest::number_of_points) {
      ASSERT_TRUE(reader.read_point());
      // The copy is what change edits, not the reader's own point.
      point = reader.point;
    } else {
      laytest::fill_point(point, i);
    }
    if (c.change) c.change(point, i);
    ASSERT_TRUE(modify.write_point(&point));
  }
  // Standard error is captured around close. Without appended points close must print nothing;
  // with them, a message is allowed and not checked.
  testing::internal::CaptureStderr();
  const int64_t bytes = modify.close();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_GT(bytes, 0);
  if (c.appended == 0) {
    EXPECT_EQ(err, "");
  }
}

// For each point file and case: a fresh folder and point file, its records read straight, the
// layer written, and the file's bytes kept. The records read through LASapply are then compared
// with expect's, one by one.
TEST(LayerRoundTrip, EveryKindOverEveryPointFile) {
  for (const laytest::PointFile& f : laytest::point_files) {
    for (const LayerCase& c : layer_cases()) {
      SCOPED_TRACE(std::string(f.name) + " " + c.name);
      lastest::TempDir dir;
      const std::string path = dir.file(std::string("points") + f.extension);
      ASSERT_TRUE(laytest::write_point_file(path, f));
      std::vector<Record> original;
      {
        LASreaderLAS reader;
        ASSERT_TRUE(reader.open(path.c_str()));
        original = laytest::read_all(reader);
      }
      ASSERT_EQ(original.size(), static_cast<size_t>(laytest::number_of_points));
      write_layer(path, f, c);
      // Taken after the layer is written, so the last check shows that reading through LASapply
      // leaves the point file's bytes as they were.
      const std::string before = lastest::read_file(path);

      LASreaderLAS reader;
      ASSERT_TRUE(reader.open(path.c_str()));
      LASapply apply;
      ASSERT_TRUE(apply.open(path.c_str(), &reader, 0));
      ASSERT_TRUE(apply.load());
      EXPECT_EQ(apply.get_num_layers_loaded(), 1u);
      // expect gets its own copy of the original records.
      const std::vector<Record> expected = c.expect(original);
      const std::vector<Record> got = laytest::read_all(apply);
      ASSERT_EQ(got.size(), expected.size());
      // Stops at the first mismatch and names the point's index.
      for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], expected[i]) << "point " << i;
      EXPECT_TRUE(apply.get_incomplete_inputs().empty());
      // The point file is never written.
      EXPECT_EQ(lastest::read_file(path), before);
    }
  }
}

// Header layers: the modification mask carries exactly the values it
// names, an added record reaches the header, and colour changes the point
// format to the one with colour.
TEST(LayerRoundTrip, HeaderChanges) {
  lastest::TempDir dir;
  // Two of the point files; the test expects format 1 to become 3 and any other format to become
  // 7.
  for (const laytest::PointFile& f : {laytest::point_files[0], laytest::point_files[3]}) {
    SCOPED_TRACE(f.name);
    const std::string path = dir.file(std::string(f.name) + f.extension);
    ASSERT_TRUE(laytest::write_point_file(path, f));
    {
      LASreaderLAS reader;
      ASSERT_TRUE(reader.open(path.c_str()));
      LASheader changed;
      laytest::make_header(changed, f);
      changed.file_creation_day = 77;
      changed.file_creation_year = 2031;
      changed.max_z = 1234.5;
      changed.x_offset = 99.0;  // not in the mask
      // Counts copied from the file, so the changed header does not disagree with the points
      // written.
      changed.number_of_point_records = reader.header.number_of_point_records;
      changed.extended_number_of_point_records = reader.header.extended_number_of_point_records;
      // Eight bytes copy the seven letters and the terminating zero.
      std::memcpy(changed.system_identifier, "changed", 8);
      LASmodify modify(&changed);
      auto header_layer = std::make_unique<LASlayerChangeHeader>();
      // Three bits. The checks below expect them to carry the creation day and year, the z bounds
      // and the system identifier, but not x_offset.
      header_layer->set_modification_mask(0x40 | 0x400000 | 0x10);
      ASSERT_TRUE(modify.add_layer(std::move(header_layer)));
      auto vlr = std::make_unique<LASlayerAddVLR>();
      const uint8_t payload[5] = {1, 2, 3, 4, 5};
      vlr->set_record("layer_test", 42, "five bytes", payload, 5);
      ASSERT_TRUE(modify.add_layer(std::move(vlr)));
      // Adding colour is what moves the point format to one with RGB.
      ASSERT_TRUE(modify.add_layer(std::make_unique<LASlayerAddRGBRaw>()));
      ASSERT_TRUE(modify.open(path.c_str(), &reader, false, 0, 0));
      while (reader.read_point()) ASSERT_TRUE(modify.write_point(&reader.point));
      EXPECT_GT(modify.close(), 0);
    }
    LASreaderLAS reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    // Read before apply loads the layers. The EXPECT_NE below shows that the later 0.0 comes from
    // the header layer, not from the file.
    const double min_z = reader.header.min_z;
    LASapply apply;
    ASSERT_TRUE(apply.open(path.c_str(), &reader, 0));
    ASSERT_TRUE(apply.load());
    EXPECT_EQ(apply.header.file_creation_day, 77);
    EXPECT_EQ(apply.header.file_creation_year, 2031);
    EXPECT_EQ(apply.header.max_z, 1234.5);
    EXPECT_EQ(apply.header.min_z, 0.0);  // the pair is set together
    EXPECT_NE(min_z, 0.0);
    // 99.0 is not applied, as x_offset lies outside the mask.
    EXPECT_EQ(apply.header.x_offset, 0.0);
    EXPECT_STREQ(apply.header.system_identifier, "changed");
    const LASvlr* vlr = apply.header.get_vlr("layer_test", 42);
    ASSERT_NE(vlr, nullptr);
    ASSERT_EQ(vlr->record_length_after_header, 5);
    EXPECT_EQ(vlr->data[4], 5);
    EXPECT_EQ(apply.header.point_data_format, f.format == 1 ? 3 : 7);
    // Six more bytes per point: three 16-bit colour values.
    EXPECT_EQ(apply.header.point_data_record_length, LASitem::base_size(f.format) + 6);
    ASSERT_TRUE(apply.read_point());
    EXPECT_TRUE(apply.point.have_rgb);
  }
}

}  // namespace
