// The driver's own options and the argument preparation, in process: the
// settings they leave that no message shows (layer count and folders, the
// command-line record).
#include "driver/tiecheckmain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/runsettings.h"
#include "geo/geokeys.h"
#include "geo/projectionconverter.h"
#include "io/lasreader_las.h"
#include "io/laswriter_las.h"
#include "las/lasheader.h"
#include "support/argvector.h"
#include "support/lastestfiles.h"
#include "driver/stepresult_print.h"

namespace {

using Args = lastest::ArgVector;

StepResult parse(RunSettings& settings, std::vector<std::string> args) {
  Args a(std::move(args));
  testing::internal::CaptureStderr();
  const StepResult parsed = parse_own_options(a.argc(), a.argv(), settings);
  testing::internal::GetCapturedStderr();
  return parsed;
}

TEST(OwnOptions, LayerOptions) {
  struct Case {
    std::vector<std::string> args;
    bool input;
    int32_t count;
    std::string input_directory;
    bool output;
    std::string output_directory;
    std::string cp;
  };
  const Case cases[] = {
      {{"-ilay", "3"}, true, 3, "", false, "", ""},
      {{"-ilay", "-cp", "cp.txt"}, true, 2147483647, "", false, "", "cp.txt"},
      {{"-ilay", "-5"}, true, -5, "", false, "", ""},
      {{"-ilay"}, true, 2147483647, "", false, "", ""},
      {{"-ilayers"}, true, 2147483647, "", false, "", ""},
      {{"-ilaydir", "in", "-olaydir", "out"}, true, 2147483647, "in", true, "out", ""},
      {{"-olay_anything"}, false, 2147483647, "", true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunSettings settings;
    EXPECT_EQ(parse(settings, c.args), StepResult::go_on());
    EXPECT_EQ(settings.layer_input, c.input);
    EXPECT_EQ(settings.layer_count, c.count);
    EXPECT_EQ(settings.layer_input_directory, c.input_directory);
    EXPECT_EQ(settings.layer_output, c.output);
    EXPECT_EQ(settings.layer_output_directory, c.output_directory);
    EXPECT_EQ(settings.cp_file_name, c.cp);
  }
}

TEST(OwnOptions, ValuesAndFlags) {
  RunSettings settings;
  ASSERT_EQ(parse(settings, {"", "-cp_ignore_diff", "0.3", "-step", "2.5", "-skip", "3", "-cp_out", "o.csv", "",
                             "-cp_parse", "ssxyz", "-vv", "-wait", "-adjust_z", "-quiet"}),
            StepResult::go_on());
  EXPECT_EQ(settings.ignore_above, 0.3);
  EXPECT_EQ(settings.ignore_below, -0.3);
  EXPECT_EQ(settings.step, 2.5f);
  EXPECT_EQ(settings.skip, 3);
  EXPECT_EQ(settings.cp_out_name, "o.csv");
  EXPECT_EQ(settings.cp_parse_string, "ssxyz");
  EXPECT_TRUE(settings.verbose && settings.very_verbose && settings.wait && settings.adjust_z && settings.quiet);
  EXPECT_FALSE(settings.interactive);

  RunSettings version;
  EXPECT_EQ(parse(version, {"-version", "-unknown"}), 0);
  RunSettings unknown;
  EXPECT_EQ(parse(unknown, {"-unknown", "-version"}), 1);
}

// A leading 0x96 becomes '-' in every argument but the program name; the
// command-line record exists only with an argument beginning "-olay" and
// is cut to its buffer.
TEST(ArgumentPreparation, DashesAndCommandLineRecord) {
  Args a({"\x96" "cp", "x\x96y", "-olaydir", "layers"});
  RunSettings settings;
  prepare_arguments(a.argc(), a.argv(), settings);
  EXPECT_EQ(a.arg(1), "-cp");
  EXPECT_EQ(a.arg(2), "x\x96y");
  EXPECT_TRUE(settings.have_command_line_record);
  EXPECT_EQ(settings.command_line_record, "tiecheck -cp x\x96y -olaydir layers");

  Args plain({"-i", "a.las"});
  RunSettings none;
  prepare_arguments(plain.argc(), plain.argv(), none);
  EXPECT_FALSE(none.have_command_line_record);

  Args long_line({"-olay", std::string(5000, 'a')});
  RunSettings cut;
  prepare_arguments(long_line.argc(), long_line.argv(), cut);
  EXPECT_EQ(cut.command_line_record.size(), command_line_record_size - 1);
  EXPECT_EQ(cut.command_line_record.rfind("tiecheck -olay aaa", 0), 0u);
}

// A "LASF_Projection" record of the given payload, added after any other
// of its id.
bool add_projection_record(LASheader& header, uint16_t record_id, const void* payload, size_t bytes) {
  uint8_t* data = static_cast<uint8_t*>(std::malloc(bytes));
  if (data == nullptr) return false;
  std::memcpy(data, payload, bytes);
  return header.add_vlr("LASF_Projection", record_id, static_cast<uint16_t>(bytes), data, false, nullptr, true);
}

// The geo keys of a file, as its reader links them, reach the converter.
// The doubles were counted by the first GeoDoubleParamsTag record while the
// reader links the last, so that a later, shorter one was read past its end
// and parameters were taken from beyond it (found by fuzzing: a record of 40
// bytes, then one of 21; a heap over-read); and a directory without keys
// handed memcpy a null pointer (found by fuzzing under UBSan).
TEST(ProjectionFromHeader, TakesTheKeysAndDoublesTheReaderLinked) {
  struct Case {
    const char* name;
    std::vector<LASvlr_key_entry> keys;
    bool projected;
  };
  // A transverse Mercator projection whose five parameters lie at doubles
  // 0 to 4, or whose scale factor lies at double 5.
  auto transverse_mercator = [](uint16_t scale_index) {
    return std::vector<LASvlr_key_entry>{{GTModelTypeGeoKey, 0, 1, ModelTypeProjected},
                                         {ProjCoordTransGeoKey, 0, 1, CT_TransverseMercator},
                                         {ProjFalseEastingGeoKey, GeoDoubleParamsTag, 1, 0},
                                         {ProjFalseNorthingGeoKey, GeoDoubleParamsTag, 1, 1},
                                         {ProjNatOriginLatGeoKey, GeoDoubleParamsTag, 1, 2},
                                         {ProjCenterLongGeoKey, GeoDoubleParamsTag, 1, 3},
                                         {ProjScaleAtNatOriginGeoKey, GeoDoubleParamsTag, 1, scale_index}};
  };
  const Case cases[] = {
      {"parameters of the later record", transverse_mercator(4), true},
      {"a parameter beyond the later record", transverse_mercator(5), false},
      {"a directory without keys", {}, false},
  };
  const double first_doubles[6] = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  const double later_doubles[5] = {500000.0, 0.0, 0.0, -117.0, 0.9996};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lastest::TempDir dir;
    const std::string path = dir.file("keys.las");
    {
      LASheader header;
      std::vector<uint16_t> directory = {1, 1, 0, static_cast<uint16_t>(c.keys.size())};
      for (const LASvlr_key_entry& k : c.keys) {
        directory.insert(directory.end(), {k.key_id, k.tiff_tag_location, k.count, k.value_offset});
      }
      ASSERT_TRUE(add_projection_record(header, GeoKeyDirectoryTag, directory.data(), directory.size() * 2));
      ASSERT_TRUE(add_projection_record(header, GeoDoubleParamsTag, first_doubles, sizeof(first_doubles)));
      ASSERT_TRUE(add_projection_record(header, GeoDoubleParamsTag, later_doubles, sizeof(later_doubles)));
      LASwriterLAS writer;
      ASSERT_TRUE(writer.open(path.c_str(), &header));
      ASSERT_GT(writer.close(), 0);
    }
    LASreaderLAS reader;
    testing::internal::CaptureStderr();
    const bool opened = reader.open(path.c_str());
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened) << messages;
    ASSERT_NE(reader.header.vlr_geo_keys, nullptr);

    ProjectionConverter converter;
    set_projection_from_header(converter, reader.header);
    ASSERT_EQ(converter.has_projection(), c.projected);
    EXPECT_EQ(converter.get_ProjLinearUnitsGeoKey(), ProjectionConverter::unit_meter);
    if (c.projected) {
      const ProjectionRecord* projection = converter.get_projection();
      EXPECT_EQ(projection->type, ProjectionRecord::transverse_mercator);
      EXPECT_EQ(projection->false_easting, 500000.0);
      EXPECT_EQ(projection->central_meridian, -117.0);
      EXPECT_EQ(projection->scale_factor, 0.9996);
    }
  }
}

}  // namespace
