/*
 * Tests how LASwriteOpener turns command-line options into an output setup, what file names it
 * builds, and which writers it opens. The `parse` helper runs the opener over an argument list and
 * returns `ok`, the messages in `err`, and in `left` the arguments the opener did not take. Name
 * tests check `get_file_name` after `-o`, format options or `make_file_name`. Open tests pass a
 * LASheader to `open`, write into a TempDir and check stderr, the files that appear, and what a
 * LASreaderLAS reads back. Each case uses a fresh opener, so no state carries between cases.
 */
#include "io/laswriteopener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "compression/qopack.h"
#include "io/lasreader.h"
#include "las/lasheader.h"
#include "io/lasreader_las.h"
#include "las/laswriter.h"
#include "support/lastestfiles.h"
#include "support/argvector.h"

namespace {

using Args = lastest::ArgVector;
using lastest::parse;
using lastest::Parsed;

// Gives "(none)" when no name is set, because building a std::string from a null pointer is
// undefined behaviour and would break the EXPECT_EQ comparisons below.
std::string name_of(const LASwriteOpener& opener) {
  return opener.get_file_name() != nullptr ? opener.get_file_name() : "(none)";
}

// Each value-taking option is given without its value, plus `-odir` with a missing or empty
// directory. Each must fail with its exact message; the trailing '/' of "/nonexistent/folder/" is
// gone from the message.
TEST(WriteOpenerParse, MissingArgumentsAndBadDirectory) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"-o"}, "ERROR: '-o' needs 1 argument: file_name\n"},
      {{"-odir"}, "ERROR: '-odir' needs 1 argument: directory\n"},
      {{"-odix"}, "ERROR: '-odix' needs 1 argument: appendix\n"},
      {{"-ocut"}, "ERROR: '-ocut' needs 1 argument: number of characters to cut\n"},
      {{"-chunk_size"}, "ERROR: '-chunk_size' needs 1 argument: number_points\n"},
      {{"-oparse"}, "ERROR: '-oparse' needs 1 argument: string\n"},
      {{"-osep"}, "ERROR: '-osep' needs 1 argument: separator\n"},
      {{"-oscale_rgb"}, "ERROR: '-oscale_rgb' needs 1 argument: scale\n"},
      {{"-io_obuffer"}, "ERROR: '-io_obuffer' needs 1 argument: size\n"},
      {{"-odir", "/nonexistent/folder/"}, "ERROR: '/nonexistent/folder' is not a valid directory\n"},
      {{"-odir", ""}, "ERROR: '' is not a valid directory\n"},
  };
  for (const Case& c : cases) {
    // The first argument labels the failing case in gtest output.
    SCOPED_TRACE(c.args[0]);
    LASwriteOpener opener;
    Parsed p = parse(opener, c.args);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.err, c.err);
  }
}

TEST(WriteOpenerParse, ConsumesOwnOptionsOnly) {
  lastest::TempDir dir;
  LASwriteOpener opener;
  // Foreign options ("-cp", "-keep_class") are mixed with the opener's own to show that only its
  // own options and their values are consumed.
  Parsed p = parse(opener, {"-cp", "x.csv", "-odir", dir.get_path() + "/", "-odix", "_z", "-ocut", "2", "-oforce",
                            "-compatible", "-chunk_size", "1000", "-oparse", "xyz", "-osep", "comma", "-oscale_rgb",
                            "0.5", "-opts", "-io_obuffer", "4096", "-nil", "-keep_class", "2"});
  ASSERT_TRUE(p.ok) << p.err;
  // The unknown options keep their values and their original order.
  EXPECT_EQ(p.left, (std::vector<std::string>{"-cp", "x.csv", "-keep_class", "2"}));
  // The directory was given with a trailing '/' and is stored without it.
  EXPECT_EQ(std::string(opener.get_directory()), dir.get_path());
  EXPECT_STREQ(opener.get_appendix(), "_z");
  EXPECT_EQ(opener.get_cut(), 2);
  EXPECT_TRUE(opener.is_forced());
  // `-compatible` switches the native mode off.
  EXPECT_FALSE(opener.is_native());
  EXPECT_EQ(opener.get_chunk_size(), 1000u);
  EXPECT_STREQ(opener.get_parse_string(), "xyz");
  EXPECT_STREQ(opener.get_separator(), "comma");
  // 0.5 is exact in float, so an exact comparison is sound.
  EXPECT_EQ(opener.get_scale_rgb(), 0.5f);
  EXPECT_TRUE(opener.is_pts());
  EXPECT_EQ(opener.get_io_obuffer_size(), 4096u);
  EXPECT_TRUE(opener.uses_nil());
  EXPECT_TRUE(opener.active());
}

// "-odir /" is the root: the separator goes, names join to "/name".
// Directories with ';' or '"' warn and are still taken when they exist.
TEST(WriteOpenerParse, DirectoryForms) {
  LASwriteOpener root;
  // `-odir /` replaces the directory part of the `-o` name, so "sub/out.las" becomes "/out.las".
  Parsed p = parse(root, {"-o", "sub/out.las", "-odir", "/"});
  ASSERT_TRUE(p.ok) << p.err;
  // A plain root directory raises no warning.
  EXPECT_EQ(p.err, "");
  EXPECT_STREQ(root.get_directory(), "");
  EXPECT_EQ(name_of(root), "/out.las");

  lastest::TempDir dir;
  // The ';' in the name triggers the warning. The directory must really exist, or parsing rejects
  // it as invalid.
  const std::string odd = dir.file("a;b");
  ASSERT_EQ(mkdir(odd.c_str(), 0755), 0);
  LASwriteOpener semicolon;
  p = parse(semicolon, {"-odir", odd + "/"});
  ASSERT_TRUE(p.ok) << p.err;
  EXPECT_EQ(p.err,
            "WARNING: specified '-odir' seems to contain a substring '\"' or ';'.\n"
            "         a directory given with a trailing backslash inside quotes\n"
            "         lets the shell swallow the closing quote. specify the\n"
            "         directory without the trailing backslash.\n");
  EXPECT_EQ(std::string(semicolon.get_directory()), odd);
  // The number -1 means no number; the `-odir` directory replaces "/data" and the stem gets no
  // "_1".
  semicolon.make_file_name("/data/x.las", -1);
  EXPECT_EQ(name_of(semicolon), odd + "/x.las");
}

// Numbers are taken without validation, but never beyond 32 bits; the last
// of "-stdout" and "-nil" wins.
TEST(WriteOpenerParse, NumbersAndSinks) {
  LASwriteOpener big;
  // "99999999999" overflows 32 bits and is clamped to INT32_MAX, "-5" is stored in the unsigned
  // chunk size, and "abc" reads as 0. Since `-nil` comes after `-stdout`, the null sink wins.
  ASSERT_TRUE(parse(big, {"-ocut", "99999999999", "-chunk_size", "-5", "-io_obuffer", "abc", "-stdout", "-nil"}).ok);
  EXPECT_EQ(big.get_cut(), INT32_MAX);
  EXPECT_EQ(static_cast<int32_t>(big.get_chunk_size()), -5);
  EXPECT_EQ(big.get_io_obuffer_size(), 0u);
  EXPECT_TRUE(big.uses_nil());
  EXPECT_FALSE(big.uses_stdout());

  LASwriteOpener piped;
  // In the reverse order `-stdout` wins, and standard output needs no file name.
  ASSERT_TRUE(parse(piped, {"-nil", "-stdout"}).ok);
  EXPECT_TRUE(piped.uses_stdout());
  EXPECT_FALSE(piped.uses_nil());
  EXPECT_TRUE(piped.active());
  EXPECT_EQ(piped.get_file_name(), nullptr);
}

TEST(WriteOpenerParse, HelpStopsWithoutConsuming) {
  LASwriteOpener opener;
  // The options after `-h` are not parsed.
  Parsed p = parse(opener, {"-h", "-o", "out.las"});
  // `-h` still counts as success, but it leaves every argument in `left`, including "-o out.las".
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.left, (std::vector<std::string>{"-h", "-o", "out.las"}));
  // rfind starting at position 0 checks that the help text begins with this heading.
  EXPECT_EQ(p.err.rfind("Supported LAS Outputs\n", 0), 0u);
  EXPECT_NE(p.err.find("  -odir C:\\data\\ground (specify output directory)\n"), std::string::npos);
  // No output is set up, because "-o out.las" was never consumed.
  EXPECT_FALSE(opener.active());
}

// The name given with "-o" and the format options, in either order.
TEST(WriteOpenerNames, NameAndFormat) {
  struct Case {
    std::vector<std::string> args;
    std::string name;
    uint32_t format;
  };
  // A format option after `-o` renames the extension ("out.las -oqpk" gives "out.qpk"). Before
  // `-o`, it only sets the format and keeps the typed name. A name without an extension gets
  // ".txt" when no format is given. Trailing spaces are trimmed, and ".QPK" is recognised in upper
  // case. `-odix`/`-ocut` after `-o` cut the appended name ("b_adj" less 1 is "b_ad"). Before
  // `-o`, they cut the stem first ("tile_07" less 2 is "tile_", then "_z" is added).
  const Case cases[] = {
      {{"-o", "result"}, "result.txt", 0},
      {{"-olas", "-o", "result"}, "result.las", 1},
      {{"-o", "out.las", "-oqpk"}, "out.qpk", 2},
      {{"-oqpk", "-o", "out.las"}, "out.las", 2},
      {{"-o", "points.xyz"}, "points.xyz", 6},
      {{"-o", "out.las", "-otxt"}, "out.las", 6},
      {{"-o", "lidar.QPK  "}, "lidar.QPK", 2},
      {{"-o", "a.bin"}, "a.bin", 3},
      {{"-o", "b.las", "-odix", "_adj", "-ocut", "1"}, "b_ad.las", 1},
      {{"-o", "lidar.las", "-owrl"}, "lidar.wrl", 5},
      {{"-o", "lidar.las", "-oqi"}, "lidar.qi", 4},
      {{"-o", "/in/sub.dir/name"}, "/in/sub.dir/name.txt", 0},
      {{"-odir", "/tmp", "-o", "/in/sub/out.qpk"}, "/tmp/out.qpk", 2},
      {{"-o", "/in/sub/out.qpk", "-odir", "/tmp/"}, "/tmp/out.qpk", 2},
      {{"-odix", "_z", "-ocut", "2", "-o", "/in/tile_07.las"}, "/in/tile__z.las", 1},
      {{"-o", "a.las", "-stdout"}, "a.las", 1},
  };
  for (const Case& c : cases) {
    std::string trace;
    // Several cases share their first argument, so the whole argument list is joined into the
    // trace.
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    LASwriteOpener opener;
    ASSERT_TRUE(parse(opener, c.args).ok);
    EXPECT_EQ(name_of(opener), c.name);
    EXPECT_EQ(opener.get_format(), c.format);
  }
}

// Output names derived from an input name.
TEST(WriteOpenerNames, DerivedFromInput) {
  struct Case {
    const char* name;
    const char* directory;
    const char* appendix;
    int32_t cut;
    uint32_t format;
    const char* input;
    int32_t number;
    std::string expected;
  };
  // With no directory or appendix, "_1" is appended to the stem. An appendix, a directory or a cut
  // each suppress it. Format 5 still gets ".txt", and with no input the stem is "output". A dot in
  // a directory is not an extension. A cut of 20 on "f" empties the stem. A number goes into the
  // trailing digits: 123 fills "output_0000123", and 42 into "tile_000" gives "tile_042".
  const Case cases[] = {
      {"plain", nullptr, nullptr, 0, 0, "/data/flight1.las", -1, "/data/flight1_1.las"},
      {"appendix", nullptr, "_z", 0, 0, "/data/flight1.las", -1, "/data/flight1_z.las"},
      {"directory", "/out", nullptr, 0, 0, "/data/flight1.las", -1, "/out/flight1.las"},
      {"cut", nullptr, nullptr, 1, 0, "/data/flight1.las", -1, "/data/flight.las"},
      {"qpk", nullptr, nullptr, 0, 2, "/data/flight1.las", -1, "/data/flight1_1.qpk"},
      {"text", nullptr, nullptr, 0, 6, "/data/flight1.las", -1, "/data/flight1_1.txt"},
      {"vrml is text", nullptr, nullptr, 0, 5, "/data/flight1.las", -1, "/data/flight1_1.txt"},
      {"appendix with number -2", nullptr, "_a", 0, 0, "/data/f.las", -2, "/data/f_a.las"},
      {"no input", nullptr, nullptr, 0, 2, nullptr, -1, "output.qpk"},
      {"dot only in the directory", nullptr, nullptr, 0, 0, "/data.v2/flight", -1, "/data.v2/flight_1.las"},
      // A name without extension keeps all of itself as the stem.
      {"no extension", nullptr, nullptr, 0, 0, "/data/flight", -1, "/data/flight_1.las"},
      {"relative", nullptr, nullptr, 0, 2, "flight1.las", -1, "flight1_1.qpk"},
      {"directory and appendix", "/out", "_z", 0, 2, "/data/flight1.las", -1, "/out/flight1_z.qpk"},
      {"cut and appendix", nullptr, "_z", 3, 0, "/data/tile_007.las", -1, "/data/tile__z.las"},
      {"cut beyond the stem", nullptr, nullptr, 20, 0, "/data/f.las", -1, "/data/.las"},
      {"bin", nullptr, nullptr, 0, 3, "/data/f.las", -1, "/data/f_1.bin"},
      {"qfit", nullptr, nullptr, 0, 4, "/data/f.las", -1, "/data/f_1.qi"},
      {"numbered", nullptr, nullptr, 0, 0, nullptr, 123, "output_0000123.las"},
      {"numbered input", nullptr, nullptr, 0, 2, "/t/tile_000.las", 42, "/t/tile_042.qpk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LASwriteOpener opener;
    // Null table entries leave the opener's defaults in place.
    if (c.directory) opener.set_directory(c.directory);
    if (c.appendix) opener.set_appendix(c.appendix);
    opener.set_cut(c.cut);
    // Format 0 in the table means no format is set, and such cases expect ".las" when derived.
    if (c.format != 0) {
      ASSERT_TRUE(opener.set_format(c.format));
    }
    opener.make_file_name(c.input, c.number);
    EXPECT_EQ(name_of(opener), c.expected);
  }
}

// A derived name equal to the input becomes "temp" with a warning unless
// forced; a number with more digits than the name warns.
TEST(WriteOpenerNames, SafetyWarnings) {
  LASwriteOpener opener;
  // With an empty appendix set, no "_1" is added, so the derived name matches the input exactly.
  opener.set_appendix("");
  // Capture starts before the call; GetCapturedStderr ends it and returns the text.
  testing::internal::CaptureStderr();
  opener.make_file_name("/data/flight1.las", -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING: generated output name '/data/flight1.las'\n"
            "         identical to input name. changed to 'temp.las'.\n"
            "         you can override this safety measure with '-oforce'.\n");
  // The replacement "temp" keeps the input's extension.
  EXPECT_EQ(name_of(opener), "temp.las");

  // The preview gives the same name, silently, and leaves the name set.
  opener.set_file_name("kept.las");
  testing::internal::CaptureStderr();
  // get_derived_file_name only computes the name. It neither warns nor touches the name already
  // set.
  EXPECT_EQ(opener.get_derived_file_name("/data/flight1.las", -1), "temp.las");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(name_of(opener), "kept.las");

  // Forcing lets the derived name equal the input.
  opener.set_force(true);
  opener.make_file_name("/data/flight1.las", -1);
  EXPECT_EQ(name_of(opener), "/data/flight1.las");

  LASwriteOpener numbered;
  testing::internal::CaptureStderr();
  // 12345678 has eight digits but the field holds seven, so only the low digits remain, as the
  // warning shows.
  numbered.make_file_name(nullptr, 12345678);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING: file name number 12345678 too big to store in 'output_2345678.xxx'. use more digits.\n");
  // Format code 7 is rejected.
  EXPECT_FALSE(numbered.set_format(7));
}

// The writer for the null sink and for a named LAS file; other formats
// and no output at all fail with a message.
TEST(WriteOpenerOpen, WritersAndFailures) {
  lastest::TempDir dir;
  LASheader header;
  LASwriteOpener nil;
  Args nil_args({"-nil"});
  // The raw argc/argv form of parse returns true on success.
  ASSERT_TRUE(nil.parse(nil_args.argc(), nil_args.argv()));
  // open hands back a writer that the caller owns, so it is kept in a unique_ptr.
  std::unique_ptr<LASwriter> writer(nil.open(&header));
  ASSERT_TRUE(writer);
  EXPECT_GT(writer->close(), 0);

  LASwriteOpener named;
  named.set_file_name(dir.file("out.las").c_str());
  writer.reset(named.open(&header));
  ASSERT_TRUE(writer);
  // The close result for this header with no points is pinned to 227.
  EXPECT_EQ(writer->close(), 227);

  LASwriteOpener none;
  testing::internal::CaptureStderr();
  // Without a name, `-nil` or `-stdout`, open returns null and reports why.
  EXPECT_EQ(none.open(&header), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: no laswriter output specified\n");

  // The other formats open their writers, named or on standard output; a
  // named file appears only when its writer finished it.
  const std::pair<const char*, const char*> others[] = {{"-obin", "out.bin"}, {"-oqi", "out.qi"}, {"-owrl", "out.wrl"}};
  // Each format gets its option before `-o`, so the typed extension stays.
  for (const auto& [option, name] : others) {
    SCOPED_TRACE(option);
    const std::string path = dir.file(name);
    LASwriteOpener named_other;
    ASSERT_TRUE(parse(named_other, {option, "-o", path}).ok);
    std::unique_ptr<LASwriter> writer(named_other.open(&header));
    ASSERT_NE(writer, nullptr);
    // Right after open, the file does not exist yet; it only appears once close has finished it.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    EXPECT_GT(writer->close(), 0);
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
  }
  LASwriteOpener unwritable;
  unwritable.set_file_name("/nonexistent/folder/out.las");
  testing::internal::CaptureStderr();
  EXPECT_EQ(unwritable.open(&header), nullptr);
  // find is used because other messages may come before this one.
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "ERROR: cannot open laswriterlas with file name '/nonexistent/folder/out.las'\n"),
            std::string::npos);
}

// A name given without an extension keeps the name it gets ("txt" without
// a format option, though the points are LAS), but opening the file says so
// and how to name it; a name with an extension and a derived name do not.
TEST(WriteOpenerOpen, NameWithoutExtensionWarns) {
  lastest::TempDir dir;
  const std::string base = dir.file("out");
  struct Case {
    std::vector<std::string> args;
    std::string name;
    std::string warning;
  };
  // The text-named variant of the warning suggests ".las" because the points are LAS.
  const std::string las_as_text = "WARNING: output name '" + base + "' has no extension and becomes '" + base +
                                  ".txt', a LAS file named as text. give the extension, as in '-o " + base +
                                  ".las'\n";
  const Case cases[] = {
      {{"-o", base}, base + ".txt", las_as_text},
      {{"-o", base, "-olas"}, base + ".las",
       "WARNING: output name '" + base + "' has no extension and becomes '" + base +
           ".las'. give the extension, as in '-o " + base + ".las'\n"},
      {{"-olas", "-o", base}, base + ".las",
       "WARNING: output name '" + base + "' has no extension and becomes '" + base +
           ".las'. give the extension, as in '-o " + base + ".las'\n"},
      {{"-o", base, "-oqpk"}, base + ".qpk",
       "WARNING: output name '" + base + "' has no extension and becomes '" + base +
           ".qpk'. give the extension, as in '-o " + base + ".qpk'\n"},
      {{"-o", base, "-odix", "_z"}, base + "_z.txt",
       "WARNING: output name '" + base + "' has no extension and becomes '" + base +
           "_z.txt', a LAS file named as text. give the extension, as in '-o " + base + ".las'\n"},
      {{"-o", base + ".las"}, base + ".las", ""},
  };
  LASheader header;
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    LASwriteOpener opener;
    ASSERT_TRUE(parse(opener, c.args).ok);
    EXPECT_EQ(name_of(opener), c.name);
    testing::internal::CaptureStderr();
    std::unique_ptr<LASwriter> writer(opener.open(&header));
    // The warning comes from open, not from parse.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
    ASSERT_TRUE(writer);
    EXPECT_GT(writer->close(), 0);
    // The file is created under the name the opener reported, extension added.
    EXPECT_EQ(access(c.name.c_str(), F_OK), 0);

    // The next input's name is derived: no warning.
    opener.set_file_name(nullptr);
    opener.make_file_name(dir.file("next.las").c_str(), -1);
    testing::internal::CaptureStderr();
    writer.reset(opener.open(&header));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(writer);
    EXPECT_GT(writer->close(), 0);
  }
}

// Compressed output for "-oqpk" or a ".qpk" name: the layered compressor is
// asked for unless "-compatible", and point types 0 to 5 are written
// point-wise either way; the chunk size reaches the file.
TEST(WriteOpenerOpen, CompressedOutput) {
  lastest::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    const char* name;
    uint8_t point_type;
  };
  // The first case names the file "a.las" but sets `-oqpk` before `-o`. The name stays as typed
  // while the output is compressed, so the reader must detect the format from the content.
  const Case cases[] = {
      {{"-oqpk"}, "a.las", 1},
      {{}, "b.qpk", 3},
      {{"-compatible", "-chunk_size", "7"}, "c.qpk", 0},
      {{"-native", "-chunk_size", "7"}, "d.qpk", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.push_back("-o");
    args.push_back(dir.file(c.name));
    LASwriteOpener opener;
    ASSERT_TRUE(parse(opener, args).ok);
    LASheader header;
    header.point_data_format = c.point_type;
    // The record length must match the base size of the point type for point.init and the writer
    // to agree.
    header.point_data_record_length = LASitem::base_size(c.point_type);
    header.z_scale_factor = 0.001;
    std::unique_ptr<LASwriter> writer(opener.open(&header));
    ASSERT_TRUE(writer);
    // The name is read from the opener, because the written name may differ from the one passed to
    // `-o`.
    const char* written = opener.get_file_name();
    LASpoint point;
    ASSERT_TRUE(point.init(&header, c.point_type, header.point_data_record_length));
    for (int i = 0; i < 20; i++) {
      point.X = i * 1000;
      point.Y = -i * 7;
      point.Z = i * i;
      point.intensity = static_cast<uint16_t>(i);
      point.gps_time = i * 0.5;
      ASSERT_TRUE(writer->write_point(&point));
    }
    ASSERT_GT(writer->close(), 0);

    LASreaderLAS reader;
    ASSERT_TRUE(reader.open(written));
    EXPECT_EQ(reader.get_format(), LASreader::format_qpk);
    ASSERT_TRUE(reader.header.qopack);
    EXPECT_EQ(reader.header.qopack->compressor, Qopack::COMPRESSOR_POINTWISE_CHUNKED);
    // Only the last two cases have more than one argument, both with "-chunk_size 7". The others
    // expect the default of 50000.
    EXPECT_EQ(reader.header.qopack->chunk_size, c.args.size() > 1 ? 7u : 50000u);
    EXPECT_EQ(reader.header.point_data_format, c.point_type);
    for (int i = 0; i < 20; i++) {
      ASSERT_TRUE(reader.read_point());
      EXPECT_EQ(reader.point.X, i * 1000);
      EXPECT_EQ(reader.point.Z, i * i);
    }
    // Exactly 20 points were written, so a 21st read fails.
    EXPECT_FALSE(reader.read_point());
  }

  // The settings that compressed writing refuses.
  struct Bad {
    std::vector<std::string> args;
    uint8_t point_type;
    std::string err;
  };
  // A chunk size of 0 is refused for point type 1, and `-compatible` is refused for point type 6.
  const Bad bad[] = {
      {{"-chunk_size", "0"}, 1,
       "ERROR: adaptive chunking is depricated for point type 1.\n"
       "       only available for new LAS 1.4 point types 6 or higher.\n"},
      {{"-compatible"}, 6, "ERROR: point type 6 requires using \"native LAS 1.4 extension\" of Qopack\n"},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args = c.args;
    args.push_back("-o");
    args.push_back(dir.file("bad.qpk"));
    LASwriteOpener opener;
    ASSERT_TRUE(parse(opener, args).ok);
    LASheader header;
    // The header is made a valid LAS 1.4 header, so only the compression settings cause the
    // refusal.
    header.version_minor = 4;
    header.header_size = header.offset_to_point_data = LASheader::header_size_14;
    header.point_data_format = c.point_type;
    header.point_data_record_length = LASitem::base_size(c.point_type);
    testing::internal::CaptureStderr();
    EXPECT_EQ(opener.open(&header), nullptr);
    // The compressor's own error comes first, then the generic open failure with the path.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              c.err + "ERROR: cannot open laswriterlas with file name '" + dir.file("bad.qpk") + "'\n");
    // Refused after the file was created: nothing of it is left.
    EXPECT_NE(access(dir.file("bad.qpk").c_str(), F_OK), 0);
  }
}

}  // namespace

namespace {

// "-otxt" builds the text writer with the text options of the command line.
TEST(WriteOpenerOpen, TextOutputTakesItsOptions) {
  struct Case {
    std::vector<std::string> args;
    const char* expected;
  };
  // Point type 2 is used so RGB is present. The integers 100, 200 and 300 print as 1.00, 2.00 and
  // 3.00 under the header's default scale. "zyx" reverses the order with ';' between values. "xR"
  // with scale 0.5 prints red 10 as 5.00, and options before `-otxt` are still taken. `-opts` adds
  // a line before the point line.
  const Case cases[] = {
      {{"-otxt"}, "1.00 2.00 3.00 10 0 0\n"},  // point type 2: xyzRGB
      {{"-otxt", "-oparse", "zyx", "-osep", "semicolon"}, "3.00;2.00;1.00\n"},
      {{"-oparse", "xR", "-oscale_rgb", "0.5", "-otxt"}, "1.00 5.00\n"},
      {{"-otxt", "-opts", "-oparse", "xyz"}, "1       \n1.00 2.00 3.00\n"},
  };
  lastest::TempDir dir;
  for (const Case& c : cases) {
    LASheader header;
    header.point_data_format = 2;
    header.point_data_record_length = 26;
    // One point record is declared to match the single point written.
    header.number_of_point_records = 1;
    LASpoint point;
    ASSERT_TRUE(point.init(&header, 2, 26));
    point.X = 100;
    point.Y = 200;
    point.Z = 300;
    point.rgb[0] = 10;
    LASwriteOpener opener;
    std::vector<std::string> args = c.args;
    args.push_back("-o");
    args.push_back(dir.file("out.txt"));
    ASSERT_TRUE(parse(opener, args).ok);
    // Stderr is captured so a failing open shows its messages in the assertion.
    testing::internal::CaptureStderr();
    std::unique_ptr<LASwriter> writer(opener.open(&header));
    ASSERT_TRUE(writer) << testing::internal::GetCapturedStderr();
    ASSERT_TRUE(writer->write_point(&point));
    EXPECT_GT(writer->close(), 0);
    // Ends the capture and discards the text for successful cases.
    testing::internal::GetCapturedStderr();
    // The whole file content must match, including the final newline.
    EXPECT_EQ(lastest::read_file(dir.file("out.txt")), c.expected);
  }
}

}  // namespace
