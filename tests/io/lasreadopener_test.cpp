/*
 * Tests how LASreadOpener turns command-line arguments into a list of inputs and neighbours, a
 * filter, a transform and read settings, and how open() then builds readers from them. Each parse
 * test passes an argument vector through lastest::parse, which returns whether parsing succeeded,
 * the messages printed (err) and the arguments the opener did not consume (left); the tests
 * compare these and the opener's getters with exact values. The file and open tests work in a
 * fresh temporary directory per fixture and write small LAS or text files there. Opener state
 * carries over between open() calls: active() says whether inputs remain, and reset() goes back to
 * the first.
 */
#include "io/lasreadopener.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "filters/lasfilter.h"
#include "filters/lasignore.h"
#include "filters/lastransform.h"
#include "io/lasreader.h"
#include "io/lasreader_merged.h"
#include "io/lasreader_las.h"
#include "support/lastestfiles.h"
#include "support/argvector.h"

namespace {

using lastest::parse;
using lastest::Parsed;

// Collects the input names by index in list order, so one EXPECT_EQ checks both the names and
// their order.
std::vector<std::string> names(const LASreadOpener& opener) {
  std::vector<std::string> list;
  for (uint32_t i = 0; i < opener.get_file_name_number(); i++) list.emplace_back(opener.get_file_name(i));
  return list;
}

// Each test gets a new temporary directory holding three names ending in .las and one ending in
// .txt, each with the content "x". Only the names matter here, because these tests list files and
// never open them.
class ReadOpenerFiles : public testing::Test {
 protected:
  void SetUp() override {
    // notes.txt is the one name that no ".las" pattern may match, so the expected lists show that
    // a wildcard does not pick it up.
    for (const char* n : {"a1.las", "a2.las", "b1.las", "notes.txt"}) dir.write(n, "x");
  }
  lastest::TempDir dir;
};

// Wildcards keep the directory part of the pattern; a pattern without one
// gives bare names; no match adds and prints nothing.
TEST_F(ReadOpenerFiles, WildcardsAndDirectoryParts) {
  LASreadOpener opener;
  // The second pattern matches nothing. With an empty err and only the two a-files listed, this
  // shows that such a pattern adds no name and prints no warning. A missing plain name, by
  // contrast, does warn.
  Parsed p = parse(opener, {"-i", dir.get_path() + "/a*.las", dir.get_path() + "/nothing*.las"});
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.err, "");
  EXPECT_TRUE(p.left.empty());
  // The names come back with the directory part of the pattern in front, in the order a1 then a2.
  EXPECT_EQ(names(opener), (std::vector<std::string>{dir.file("a1.las"), dir.file("a2.las")}));

  // The working directory is changed so that a pattern with no directory part matches inside dir.
  // It is changed back before the names are compared.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  ASSERT_EQ(chdir(dir.get_path().c_str()), 0);
  LASreadOpener bare;
  // "*1.las" matches a1.las and b1.las, so add_file_name returns true. "*.qpk" matches nothing in
  // dir, so it returns false.
  EXPECT_TRUE(bare.add_file_name("*1.las"));
  EXPECT_FALSE(bare.add_file_name("*.qpk"));
  ASSERT_EQ(chdir(cwd), 0);
  // The names are bare because the pattern had no directory part to keep.
  EXPECT_EQ(names(bare), (std::vector<std::string>{"a1.las", "b1.las"}));
}

// A plain name that does not exist is skipped with a warning, so that a
// run over several inputs does not silently miss one.
TEST_F(ReadOpenerFiles, MissingPlainNameWarns) {
  LASreadOpener opener;
  const std::string missing = dir.file("missing.las");
  // The existing file is listed first, and the missing one follows on the same "-i".
  Parsed p = parse(opener, {"-i", dir.file("a1.las"), missing});
  EXPECT_TRUE(p.ok);
  // The warning quotes the path exactly as it was given, and the missing file is left out of the
  // list.
  EXPECT_EQ(p.err, "WARNING: input file '" + missing + "' not found. skipping ...\n");
  EXPECT_EQ(names(opener), std::vector<std::string>{dir.file("a1.las")});
}

// "-unique" comes before both "-i" groups and still applies to them. The second "-i" adds to the
// same list, and the repeated a1.las is dropped there while its first position stays. "-v" ends
// the first group of names and is left for the tool.
TEST_F(ReadOpenerFiles, UniqueKeepsFirstOccurrence) {
  LASreadOpener opener;
  Parsed p = parse(opener, {"-unique", "-i", dir.file("a1.las"), dir.file("a2.las"), "-v", "-i",
                            dir.file("a1.las")});
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.err, "");
  EXPECT_EQ(p.left, std::vector<std::string>{"-v"});
  EXPECT_EQ(names(opener), (std::vector<std::string>{dir.file("a1.las"), dir.file("a2.las")}));

  // Without "-unique" the same name is listed twice, so the count is 2, not 1.
  LASreadOpener twice;
  parse(twice, {"-i", dir.file("a1.las"), "-i", dir.file("a1.las")});
  EXPECT_EQ(twice.get_file_name_number(), 2u);
}

// The three line forms of a file list: bounds, ID, plain name or wildcard.
TEST_F(ReadOpenerFiles, ListOfFilesInThreeForms) {
  // Line one has ID 7, count 1200, bounds 10.5 20.5 30.5 40.5, then a name followed by blanks, a
  // tab and CR. Line two is empty. Line three has ID 9, a tab, then a name. Line four is a
  // wildcard. The trailing blanks and CR must not become part of the name, the empty line adds
  // nothing, and the wildcard expands to b1.las.
  const std::string list = dir.write("list.txt", "7,1200,10.5,20.5,30.5,40.5, " + dir.file("a1.las") +
                                                      " \t\r\n"
                                                      "\n"
                                                      "9,\t" +
                                                      dir.file("a2.las") + "\n" + dir.get_path() + "/b*.las\n");
  LASreadOpener opener;
  Parsed p = parse(opener, {"-lof", list});
  ASSERT_TRUE(p.ok) << p.err;
  EXPECT_TRUE(p.left.empty());
  ASSERT_EQ(names(opener), (std::vector<std::string>{dir.file("a1.las"), dir.file("a2.las"), dir.file("b1.las")}));
  // The six numbers of the first line fill ID, npoints, min_x, min_y, max_x and max_y in that
  // order.
  const LASinputFile& bounded = opener.get_file(0);
  EXPECT_TRUE(bounded.have_ID && bounded.have_bounds);
  EXPECT_EQ(bounded.ID, 7u);
  EXPECT_EQ(bounded.npoints, 1200);
  EXPECT_EQ(bounded.min_x, 10.5);
  EXPECT_EQ(bounded.min_y, 20.5);
  EXPECT_EQ(bounded.max_x, 30.5);
  EXPECT_EQ(bounded.max_y, 40.5);
  // A single number before the name gives an ID with no bounds. The wildcard line sets neither.
  EXPECT_TRUE(opener.get_file(1).have_ID);
  EXPECT_FALSE(opener.get_file(1).have_bounds);
  EXPECT_EQ(opener.get_file(1).ID, 9u);
  EXPECT_FALSE(opener.get_file(2).have_ID);

  // A list that cannot be opened fails the parse with two errors: first the file, then the list.
  LASreadOpener missing;
  p = parse(missing, {"-lof", dir.file("nolist.txt")});
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.err, "ERROR: cannot open '" + dir.file("nolist.txt") + "'\nERROR: cannot load list of files '" +
                       dir.file("nolist.txt") + "'\n");
}

// "-neighbors" takes names up to the next option, "-neighbors_lof" a list;
// both fill the neighbour list, not the inputs.
TEST_F(ReadOpenerFiles, NeighborNamesAndLists) {
  // The list names b1.las, which "b*.las" also matches, so b1.las appears twice among the
  // neighbours. Without "-unique", neighbours are not deduplicated.
  const std::string list = dir.write("neighbors.txt", dir.file("b1.las") + "\n");
  LASreadOpener opener;
  // "-neighbors" takes names until "-buffered". "-buffered 10" is required, because neighbours
  // without buffering fail, as NeighborNeedOneBufferedInput shows.
  Parsed p = parse(opener, {"-i", dir.file("a1.las"), "-neighbors", dir.file("a2.las"), dir.get_path() + "/b*.las",
                            "-buffered", "10", "-neighbors_lof", list, "-v"});
  ASSERT_TRUE(p.ok) << p.err;
  EXPECT_EQ(p.err, "");
  EXPECT_EQ(p.left, std::vector<std::string>{"-v"});
  EXPECT_EQ(names(opener), std::vector<std::string>{dir.file("a1.las")});
  std::vector<std::string> neighbors;
  for (uint32_t i = 0; i < opener.get_neighbor_file_name_number(); i++) {
    neighbors.push_back(opener.get_neighbor_file(i).name);
  }
  // Names given on "-neighbors" and their wildcard matches come first, and the entries of
  // "-neighbors_lof" follow.
  EXPECT_EQ(neighbors, (std::vector<std::string>{dir.file("a2.las"), dir.file("b1.las"), dir.file("b1.las")}));
}

// An ID line without a name after its numbers reads as the next line form,
// down to a plain name. Such a line was listed as an input with an empty
// name (caught by fuzzing: the list line "5,").
TEST_F(ReadOpenerFiles, ListLineWithoutNameListsNoEmptyName) {
  // listed holds the names expected after parsing, and have_ID applies to the first of them.
  // warning holds the expected err, with %s standing for the list path.
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::string> listed;
    bool have_ID;
    std::string warning;
  };
  // "5," leaves no name after the ID, so the whole line is tried as a plain name: it is not found,
  // a warning is printed and nothing is listed. "9,100,0,0,1,1," has no name after its six
  // numbers, so it is read as ID 9 with the name "100,0,0,1,1,". That name is listed without any
  // warning even though no such file exists in dir.
  const Case cases[] = {
      {"ID only", "5,", {}, false, "WARNING: file '5,' of list '%s' not found. skipping ...\n"},
      {"bounds only", "9,100,0,0,1,1,", {"100,0,0,1,1,"}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string list = dir.write("list.txt", c.line + "\n");
    LASreadOpener opener;
    Parsed p = parse(opener, {"-lof", list});
    ASSERT_TRUE(p.ok) << p.err;
    std::string warning = c.warning;
    // The list path is known only once the file has been written, so "%s" is replaced with it
    // before err is compared.
    if (const size_t at = warning.find("%s"); at != std::string::npos) warning.replace(at, 2, list);
    EXPECT_EQ(p.err, warning);
    ASSERT_EQ(names(opener), c.listed);
    if (!c.listed.empty()) {
      // Only the second case lists a name, so the ID of 9 is checked against that case alone.
      EXPECT_EQ(opener.get_file(0).have_ID, c.have_ID);
      EXPECT_EQ(opener.get_file(0).ID, 9u);
      EXPECT_FALSE(opener.get_file(0).have_bounds);
    }
  }
}

// Every option error: the exact message and a failed parse.
TEST(ReadOpenerParse, OptionErrors) {
  // Each case holds the arguments and the complete err text expected.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The texts are compared character for character, wording included ("not valid a size", "needs 2
  // argument"), so any change to a message breaks its case. A few cases to note: "-i -v" counts as
  // zero names because "-v" is an option. "-ignore_class" fails here because parse is called
  // without ignore support. "4294967296" is one more than the largest 32-bit unsigned value.
  const Case cases[] = {
      {{"-i"}, "ERROR: '-i' needs at least 1 argument: file_name or wild_card\n"},
      {{"-i", "-v"}, "ERROR: '-i' needs at least 1 argument: file_name or wild_card\n"},
      {{"-ignore_class", "7"}, "ERROR: this tool does not process '-ignore_xxxx' options\n"},
      {{"-inside_tile", "1", "2"}, "ERROR: '-inside_tile' needs 3 arguments: ll_x ll_y size\n"},
      {{"-inside_tile", "1", "y", "3"},
       "ERROR: '-inside_tile' needs 3 arguments: ll_x ll_y size, but 'y' is not a valid ll_y.\n"},
      {{"-inside_tile", "1", "2", "0"},
       "ERROR: '-inside_tile' needs 3 arguments: ll_x ll_y size, but 0.000000 is not valid a size.\n"},
      {{"-inside_circle", "1", "2", "-1"},
       "ERROR: '-inside_circle' needs 3 arguments: center_x center_y radius, but -1.000000 is not valid a radius.\n"},
      {{"-inside_circle", "x", "2", "1"},
       "ERROR: '-inside_circle' needs 3 arguments: center_x center_y radius, but 'x' is not a valid center_x.\n"},
      {{"-inside", "10", "0", "5", "1"},
       "ERROR: '-inside' needs 4 arguments: min_x min_y max_x max_y, but 10.000000 / 5.000000 are not a valid "
       "min_x / max_x pair.\n"},
      {{"-inside_rectangle", "0", "3", "5", "3"},
       "ERROR: '-inside_rectangle' needs 4 arguments: min_x min_y max_x max_y, but 3.000000 / 3.000000 are not a "
       "valid min_y / max_y pair.\n"},
      {{"-inside", "0", "0", "1"}, "ERROR: '-inside' needs 4 arguments: min_x min_y max_x max_y\n"},
      {{"-inside_polygon"}, "ERROR: unknown '-inside' option '-inside_polygon'\n"},
      {{"-iadd_extra", "4", "name"}, "ERROR: '-iadd_extra' needs 3 arguments: data_type name description\n"},
      {{"-iparse"}, "ERROR: '-iparse' needs 1 argument: string\n"},
      {{"-iskip"}, "ERROR: '-iskip' needs 1 argument: number_of_lines\n"},
      {{"-iskip", "two"}, "ERROR: '-iskip' needs 1 argument: number_of_lines but 'two' is not a valid number.\n"},
      {{"-iskip", "0"}, "ERROR: '-iskip' needs 1 argument: number_of_lines but 0 is not valid.\n"},
      {{"-io_ibuffer", "-5"}, "ERROR: '-io_ibuffer' needs 1 argument: size but '-5' is not a valid size.\n"},
      {{"-io_ibuffer", "0"}, "ERROR: '-io_ibuffer' needs 1 argument: size but 0 is not valid.\n"},
      {{"-itranslate_intensity", "0"},
       "ERROR: '-itranslate_intensity' needs 1 argument: translation but 0.000000 is not valid.\n"},
      {{"-iscale_scan_angle", "big"}, "ERROR: '-iscale_scan_angle' needs 1 argument: scale but 'big' is not valid.\n"},
      {{"-iscale_intensity"}, "ERROR: '-iscale_intensity' needs 1 argument: scale\n"},
      {{"-rescale", "0.01", "0", "0.01"},
       "ERROR: '-rescale' needs 3 arguments: rescale_x rescale_y rescale_z, but 0.000000 is not a valid rescale_y\n"},
      {{"-rescale", "0.01", "0.01", "z"},
       "ERROR: '-rescale' needs 3 arguments: rescale_x rescale_y rescale_z, but 'z' is not a valid rescale_z\n"},
      {{"-rescale", "0.01"}, "ERROR: '-rescale' needs 3 arguments: rescale_x rescale_y rescale_z\n"},
      {{"-rescale_xy", "0.01"}, "ERROR: '-rescale_xy' needs 2 argument: rescale_x rescale_y\n"},
      {{"-rescale_xy", "0.01", "0"},
       "ERROR: '-rescale_xy' needs 3 arguments: rescale_x rescale_y, but 0.000000 is not a valid rescale_y\n"},
      {{"-rescale_z", "0"}, "ERROR: '-rescale_z' needs 1 argument: rescale_z, but 0.000000 is not a valid rescale_z\n"},
      {{"-reoffset", "1", "2"}, "ERROR: '-reoffset' needs 3 arguments: reoffset_x, reoffset_y, reoffset_z\n"},
      {{"-reoffset", "1", "2", "up"},
       "ERROR: '-reoffset' needs 3 arguments: reoffset_x, reoffset_y, reoffset_z, but 'up' is not a valid "
       "reoffset_z\n"},
      {{"-lof"}, "ERROR: '-lof' needs 1 argument: list_of_files\n"},
      {{"-faf_index"}, "ERROR: '-faf_index' needs 1 argument: index\n"},
      {{"-buffered"}, "ERROR: '-buffered' needs 1 argument: buffer_size\n"},
      {{"-buffered", "wide"}, "ERROR: '-buffered' needs 1 argument: buffer_size. but 'wide' is not a valid buffer_size\n"},
      {{"-buffered", "-3"}, "ERROR: '-buffered' needs 1 argument: buffer_size, but -3.000000 is not valid\n"},
      {{"-temp_files"}, "ERROR: '-temp_files' needs 1 argument: base name\n"},
      {{"-neighbors"}, "ERROR: '-neighbors' needs at least 1 argument: file_name or wild_card\n"},
      {{"-neighbors_lof"}, "ERROR: '-neighbors_lof' needs at least 1 argument: file_name\n"},
      {{"-neighbors_lof", "no_such_list.txt"},
       "ERROR: cannot open 'no_such_list.txt'\nERROR: cannot load neighbor list of files 'no_such_list.txt'\n"},
      {{"-inside_circle", "1", "2"}, "ERROR: '-inside_circle' needs 3 arguments: center_x center_y radius\n"},
      {{"-inside", "0", "0", "1", "top"},
       "ERROR: '-inside' needs 4 arguments: min_x min_y max_x max_y, but 'top' is not a valid max_y.\n"},
      {{"-iadd_attribute", "4", "name"}, "ERROR: '-iadd_attribute' needs 3 arguments: data_type name description\n"},
      {{"-io_ibuffer"}, "ERROR: '-io_ibuffer' needs 1 argument: size\n"},
      {{"-io_ibuffer", "4294967296"},
       "ERROR: '-io_ibuffer' needs 1 argument: size but '4294967296' is not a valid size.\n"},
      {{"-itranslate_intensity"}, "ERROR: '-itranslate_intensity' needs 1 argument: translation\n"},
      {{"-itranslate_scan_angle", "0"},
       "ERROR: '-itranslate_scan_angle' needs 1 argument: translation but 0.000000 is not valid.\n"},
      {{"-itranslate_scan_angle"}, "ERROR: '-itranslate_scan_angle' needs 1 argument: translation\n"},
      {{"-iscale_intensity", "0"}, "ERROR: '-iscale_intensity' needs 1 argument: scale but 0.000000 is not valid.\n"},
      {{"-iscale_scan_angle"}, "ERROR: '-iscale_scan_angle' needs 1 argument: scale\n"},
      {{"-rescale_xy", "x", "0.01"},
       "ERROR: '-rescale_xy' needs 3 arguments: rescale_x rescale_y, but 'x' is not a valid rescale_x\n"},
      {{"-rescale_z"}, "ERROR: '-rescale_z' needs 1 argument: rescale_z\n"},
      {{"-rescale_z", "z"}, "ERROR: '-rescale_z' needs 1 argument: rescale_z, but 'z' is not a valid rescale_z\n"},
      {{"-buffered", "0"}, "ERROR: '-buffered' needs 1 argument: buffer_size, but 0.000000 is not valid\n"},
  };
  // The trace shows the option and its first argument so a failing case can be found. A fresh
  // opener per case keeps one case's settings out of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    LASreadOpener opener;
    Parsed p = parse(opener, c.args);
    // Every case here must fail. The accepted ones are in ArgumentRulesAndOrder.
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.err, c.err);
  }
}

// Numbers must fill the whole argument (a leading blank is allowed in
// floating-point ones, not in counts); each argument is read and checked in
// turn, and the cross checks of a rectangle come after all four are read.
// NaN is no number above zero, but it is not zero either.
TEST(ReadOpenerParse, ArgumentRulesAndOrder) {
  // An empty err means the case must be accepted with no message at all.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;  // empty: accepted
  };
  // Cases that show the order of checks: in "-rescale 0 x 1" the zero rescale_x is reported, not
  // the later 'x', so each argument is checked as soon as it is read. In "-inside 10 0 5 x" the
  // bad max_y is reported before the 10/5 pair check could fail. NaN fails the size checks that
  // need a value above zero, but passes the scale checks, which only reject zero.
  const Case cases[] = {
      {"trailing unit", {"-rescale_z", "0.01m"},
       "ERROR: '-rescale_z' needs 1 argument: rescale_z, but '0.01m' is not a valid rescale_z\n"},
      {"trailing letter", {"-inside_tile", "1", "2", "3x"},
       "ERROR: '-inside_tile' needs 3 arguments: ll_x ll_y size, but '3x' is not a valid size.\n"},
      {"exponent without digits", {"-itranslate_intensity", "1e"},
       "ERROR: '-itranslate_intensity' needs 1 argument: translation but '1e' is not valid.\n"},
      {"empty argument", {"-reoffset", "1", "", "3"},
       "ERROR: '-reoffset' needs 3 arguments: reoffset_x, reoffset_y, reoffset_z, but '' is not a valid "
       "reoffset_y\n"},
      {"leading blank in a count", {"-iskip", " 2"},
       "ERROR: '-iskip' needs 1 argument: number_of_lines but ' 2' is not a valid number.\n"},
      {"leading blank in a float", {"-rescale_z", " 0.5"}, ""},
      {"hexadecimal float", {"-reoffset", "0x10", "0", "0"}, ""},
      {"zero before a later bad argument", {"-rescale", "0", "x", "1"},
       "ERROR: '-rescale' needs 3 arguments: rescale_x rescale_y rescale_z, but 0.000000 is not a valid rescale_x\n"},
      {"bad argument before the pair check", {"-inside", "10", "0", "5", "x"},
       "ERROR: '-inside' needs 4 arguments: min_x min_y max_x max_y, but 'x' is not a valid max_y.\n"},
      {"nan size", {"-inside_tile", "1", "2", "nan"},
       "ERROR: '-inside_tile' needs 3 arguments: ll_x ll_y size, but nan is not valid a size.\n"},
      {"nan buffer", {"-buffered", "nan"}, "ERROR: '-buffered' needs 1 argument: buffer_size, but nan is not valid\n"},
      {"nan scale", {"-rescale", "nan", "1", "1"}, ""},
      {"nan intensity scale", {"-iscale_intensity", "nan"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LASreadOpener opener;
    Parsed p = parse(opener, c.args);
    // p.ok must match an empty err: accepted cases print nothing, and rejected cases print exactly
    // their message.
    EXPECT_EQ(p.ok, c.err.empty());
    EXPECT_EQ(p.err, c.err);
    // An accepted case must consume every one of its arguments.
    if (p.ok) {
      EXPECT_TRUE(p.left.empty());
    }
  }
}

// Each option takes exactly its arguments (the "-v" after them stays) and
// sets its own setting.
TEST(ReadOpenerParse, EachOptionSetsItsSetting) {
  // check is a plain function pointer, so each case supplies a lambda without captures.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> left;
    void (*check)(const LASreadOpener& o);
  };
  const Case cases[] = {
      {{"-inside_circle", "1", "2", "3", "-v"}, {"-v"},
       [](const LASreadOpener& o) {
         // Null means no circle was set, so the pointer is checked before three values are read
         // through it.
         ASSERT_NE(o.get_inside_circle(), nullptr);
         EXPECT_EQ(std::vector<double>(o.get_inside_circle(), o.get_inside_circle() + 3),
                   (std::vector<double>{1, 2, 3}));
       }},
      {{"-inside_rectangle", "0", "1", "2", "3", "-v"}, {"-v"},
       [](const LASreadOpener& o) {
         ASSERT_NE(o.get_inside_rectangle(), nullptr);
         EXPECT_EQ(std::vector<double>(o.get_inside_rectangle(), o.get_inside_rectangle() + 4),
                   (std::vector<double>{0, 1, 2, 3}));
       }},
      {{"-rescale", "0.1", "0.2", "0.3", "-v"}, {"-v"},
       [](const LASreadOpener& o) {
         // The three values are taken through the pointer as the x, y and z scale factors.
         ASSERT_NE(o.get_scale_factor(), nullptr);
         EXPECT_EQ(std::vector<double>(o.get_scale_factor(), o.get_scale_factor() + 3),
                   (std::vector<double>{0.1, 0.2, 0.3}));
       }},
      {{"-rescale_z", "0.5", "-v"}, {"-v"},
       [](const LASreadOpener& o) {
         // "-rescale_z" alone still sets a three-value scale factor with x and y left at 0. Going
         // by ConsumesOwnOptionsOnly, 0 means the file's own scale for that axis is kept.
         ASSERT_NE(o.get_scale_factor(), nullptr);
         EXPECT_EQ(std::vector<double>(o.get_scale_factor(), o.get_scale_factor() + 3),
                   (std::vector<double>{0, 0, 0.5}));
       }},
      {{"-iptx", "-v"}, {"-v"},
       [](const LASreadOpener& o) {
         // "-iptx" sets both the text flag and the PTX flag, but not pts and not
         // PTX-with-transform.
         EXPECT_TRUE(o.is_itxt() && o.is_iptx());
         EXPECT_FALSE(o.is_ipts() || o.is_iptx_transform());
       }},
      {{"-iptx_transform", "-v"}, {"-v"},
       [](const LASreadOpener& o) {
         // "-iptx_transform" sets the text flag and its own flag but not plain "-iptx", so the two
         // PTX flags never appear together here.
         EXPECT_TRUE(o.is_itxt() && o.is_iptx_transform());
         EXPECT_FALSE(o.is_ipts() || o.is_iptx());
       }},
      {{"-populate", "-do_not_populate", "-v"}, {"-v"},
       [](const LASreadOpener& o) { EXPECT_FALSE(o.is_populate_header()); }},
      // A string argument is taken whatever it looks like.
      {{"-iparse", "-v", "-w"}, {"-w"}, [](const LASreadOpener& o) { EXPECT_STREQ(o.get_parse_string(), "-v"); }},
      // Integers that are only converted take their leading digits.
      {{"-faf_index", "3x", "-v"}, {"-v"},
       [](const LASreadOpener& o) { EXPECT_EQ(o.get_files_are_flightlines_index(), 2); }},
      {{"-faf_index", "none", "-v"}, {"-v"},
       [](const LASreadOpener& o) { EXPECT_EQ(o.get_files_are_flightlines_index(), -1); }},
      {{"-iadd_extra", "4x", "n", "d", "-v"}, {"-v"},
       [](const LASreadOpener& o) {
         // "4x" is converted by its leading digits, so the data type is 4 and the "x" is not
         // reported as an error.
         ASSERT_EQ(o.get_number_attributes(), 1);
         EXPECT_EQ(o.get_attribute(0).data_type, 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    LASreadOpener opener;
    Parsed p = parse(opener, c.args);
    ASSERT_TRUE(p.ok) << p.err;
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(p.left, c.left);
    c.check(opener);
  }
}

// The four text-input adjustments each set their own value and no other.
TEST(ReadOpenerParse, IntensityAndScanAngleAdjustments) {
  // expected lists the intensity translation, intensity scale, scan angle translation and scan
  // angle scale, in that order.
  struct Case {
    const char* option;
    const char* value;
    // Translation and scale of the intensity, then of the scan angle.
    std::vector<float> expected;
  };
  // The defaults are 0 for a translation and 1 for a scale. Each case differs from {0, 1, 0, 1}
  // only in its own slot, which shows that no option touches another's value.
  const Case cases[] = {
      {"-itranslate_intensity", "3", {3, 1, 0, 1}},
      {"-iscale_intensity", "2", {0, 2, 0, 1}},
      {"-itranslate_scan_angle", "-1", {0, 1, -1, 1}},
      {"-iscale_scan_angle", "0.5", {0, 1, 0, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    LASreadOpener opener;
    Parsed p = parse(opener, {c.option, c.value, "-v"});
    ASSERT_TRUE(p.ok) << p.err;
    EXPECT_EQ(p.left, std::vector<std::string>{"-v"});
    // The four getters are gathered into a vector so one comparison covers all of them. All the
    // values, 0.5 included, are exact in float.
    EXPECT_EQ((std::vector<float>{opener.get_translate_intensity(), opener.get_scale_intensity(),
                                  opener.get_translate_scan_angle(), opener.get_scale_scan_angle()}),
              c.expected);
  }
}

// "-ignore_" options build the ignore set when the tool takes them.
TEST(ReadOpenerParse, IgnoreOptionsBuildTheIgnoreSet) {
  LASreadOpener opener;
  // The third argument lets parse accept "-ignore_" options. "-merged" between them is still taken
  // by the opener, and all the arguments are consumed.
  Parsed p = parse(opener, {"-ignore_class", "7", "33", "-merged", "-ignore_withheld"}, true);
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.err, "");
  EXPECT_TRUE(p.left.empty());
  EXPECT_TRUE(opener.is_merged());
  ASSERT_NE(opener.get_ignore(), nullptr);
  EXPECT_EQ(opener.get_ignore()->get_conditions(), 0x4003u);
  // The ignore set widens the requested value 1 to 0x7.
  opener.set_decompress_selective(1);
  EXPECT_EQ(opener.get_decompress_selective(), 0x7u);

  LASreadOpener bad;
  // Once "-ignore_" options are allowed, an unknown one fails with "cannot understand argument"
  // rather than the refusal shown in OptionErrors.
  p = parse(bad, {"-ignore_nothing"}, true);
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.err, "ERROR: cannot understand argument '-ignore_nothing'\n");
}

// The transform takes its options after the filter; one without
// operations is dropped.
TEST(ReadOpenerParse, TransformOptions) {
  // A filter option on its own does not create a transform.
  LASreadOpener none;
  Parsed p = parse(none, {"-keep_class", "2"});
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(none.get_transform(), nullptr);

  LASreadOpener opener;
  // A transform option before the filter option and another after it both go into one transform,
  // in command-line order, and the filter is still built from "-keep_class 2".
  p = parse(opener, {"-translate_z", "-0.25", "-keep_class", "2", "-scale_intensity", "2", "-v"});
  EXPECT_TRUE(p.ok) << p.err;
  EXPECT_EQ(p.left, (std::vector<std::string>{"-v"}));
  ASSERT_NE(opener.get_transform(), nullptr);
  EXPECT_EQ(opener.get_transform()->format_commands(), "-translate_z -0.250000 -scale_intensity 2 ");
  ASSERT_NE(opener.get_filter(), nullptr);
  // With the request 0, the result is the union of 0x1, 0x8 and the filter's needed fields.
  opener.set_decompress_selective(0);
  EXPECT_EQ(opener.get_decompress_selective(), 0x1u | 0x8u | opener.get_filter()->needed_fields());

  LASreadOpener failing;
  // When a transform option is missing its argument, the parse fails and no partial transform is
  // kept.
  p = parse(failing, {"-translate_z"});
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.err, "ERROR: '-translate_z' needs 1 argument: offset\n");
  EXPECT_EQ(failing.get_transform(), nullptr);
}

TEST(ReadOpenerParse, FilteredTransform) {
  LASreadOpener opener;
  // With "-filtered_transform" the filter becomes part of the transform: the opener has no filter,
  // and the transform's commands begin with the filter's own.
  Parsed p = parse(opener, {"-keep_class", "2", "-translate_z", "1", "-filtered_transform"});
  EXPECT_TRUE(p.ok) << p.err;
  EXPECT_EQ(p.err, "");
  EXPECT_EQ(opener.get_filter(), nullptr);
  ASSERT_NE(opener.get_transform(), nullptr);
  EXPECT_EQ(opener.get_transform()->format_commands(), "-keep_class 2 -filtered_transform -translate_z 1.000000 ");

  // Without a transform the option only warns, and the filter stays an ordinary filter.
  LASreadOpener no_transform;
  p = parse(no_transform, {"-keep_class", "2", "-filtered_transform"});
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.err, "WARNING: no LAStransform specified. '-filtered_transform' has no effect.\n");
  EXPECT_NE(no_transform.get_filter(), nullptr);
  EXPECT_EQ(no_transform.get_transform(), nullptr);

  // Without a filter the option warns the same way, and the transform is kept.
  LASreadOpener no_filter;
  p = parse(no_filter, {"-translate_z", "1", "-filtered_transform"});
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.err, "WARNING: no LASfilter specified. '-filtered_transform' has no effect.\n");
  ASSERT_NE(no_filter.get_transform(), nullptr);
}

// Flight-line numbering and file source IDs stamp points through a
// point-source operation of the transform.
TEST(ReadOpenerParse, FlightlinesAddThePointSourceStamp) {
  // "-faf" alone creates a transform whose only command sets the point source.
  LASreadOpener opener;
  Parsed p = parse(opener, {"-faf"});
  EXPECT_TRUE(p.ok);
  ASSERT_NE(opener.get_transform(), nullptr);
  EXPECT_EQ(opener.get_transform()->format_commands(), "-set_point_source 0 ");
  LASreadOpener apply;
  // When a transform already exists, the point-source command is added after its existing
  // operations.
  p = parse(apply, {"-translate_x", "1", "-apply_file_source_ID"});
  EXPECT_TRUE(p.ok);
  ASSERT_NE(apply.get_transform(), nullptr);
  EXPECT_EQ(apply.get_transform()->format_commands(), "-translate_x 1.000000 -set_point_source 0 ");
}

// At most 32 attributes; the 33rd fails the parse.
TEST(ReadOpenerParse, AttributeLimit) {
  std::vector<std::string> args;
  // k runs from 0 to max_attributes inclusive, so one definition more than the limit is given.
  for (int k = 0; k <= LASreadOpener::max_attributes; k++) {
    args.insert(args.end(), {"-iadd_extra", "1", "a" + std::to_string(k), "d"});
  }
  LASreadOpener opener;
  Parsed p = parse(opener, args);
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.err, "ERROR: at most 32 attributes can be added with '-iadd_extra'\n");
  // The first max_attributes definitions are kept, and the parse fails on the next.
  EXPECT_EQ(opener.get_number_attributes(), LASreadOpener::max_attributes);
}

// Options are consumed with their arguments; everything else stays.
TEST(ReadOpenerParse, ConsumesOwnOptionsOnly) {
  LASreadOpener opener;
  // "-cp cp.txt" and "-step 2" are not opener options. They stay in left in their original order,
  // while everything around them, filter and area options included, is consumed.
  Parsed p = parse(opener, {"-cp", "cp.txt", "-rescale_xy", "0.01", "0.02", "-reoffset", "1", "2", "3",
                            "-auto_reoffset", "-iparse", "xyz", "-iskip", "2", "-io_ibuffer", "65536", "-merged",
                            "-stored", "-pipe_on", "-populate", "-comma_not_point", "-stdin", "-itxt", "-ipts",
                            "-apply_file_source_ID", "-buffered", "25", "-temp_files", "tmp", "-step", "2",
                            "-inside_tile", "100", "200", "50", "-keep_class", "2"});
  ASSERT_TRUE(p.ok) << p.err;
  EXPECT_EQ(p.left, (std::vector<std::string>{"-cp", "cp.txt", "-step", "2"}));
  ASSERT_NE(opener.get_filter(), nullptr);  // "-keep_class 2"
  EXPECT_EQ(opener.get_filter()->get_number_of_criteria(), 1u);
  ASSERT_NE(opener.get_scale_factor(), nullptr);
  // "-rescale_xy" sets only x and y. z stays 0, which means the file's z scale is kept.
  EXPECT_EQ(opener.get_scale_factor()[0], 0.01);
  EXPECT_EQ(opener.get_scale_factor()[1], 0.02);
  EXPECT_EQ(opener.get_scale_factor()[2], 0.0);  // z keeps the file's scale
  EXPECT_EQ(opener.get_offset()[2], 3.0);
  EXPECT_TRUE(opener.is_auto_reoffset());
  EXPECT_STREQ(opener.get_parse_string(), "xyz");
  EXPECT_EQ(opener.get_skip_lines(), 2u);
  EXPECT_EQ(opener.get_io_ibuffer_size(), 65536u);
  EXPECT_TRUE(opener.is_merged() && opener.is_stored() && opener.is_pipe_on() && opener.is_populate_header());
  EXPECT_TRUE(opener.is_comma_not_point() && opener.is_stdin() && opener.is_itxt() && opener.is_ipts());
  EXPECT_TRUE(opener.is_apply_file_source_ID());
  EXPECT_EQ(opener.get_buffered(), 25.0f);
  EXPECT_STREQ(opener.get_temp_file_base(), "tmp");
  ASSERT_NE(opener.get_inside_tile(), nullptr);
  // The tile is stored as floats, and index 2 is its size, 50.
  EXPECT_EQ(opener.get_inside_tile()[2], 50.0f);
  EXPECT_TRUE(opener.is_inside());
  EXPECT_TRUE(opener.is_piped());
  EXPECT_FALSE(opener.is_buffered());  // one input, no neighbours
}

// The three usage texts are captured first to serve as the expected start of the opener's help.
TEST(ReadOpenerParse, HelpStopsWithoutConsuming) {
  testing::internal::CaptureStderr();
  LASfilter::usage();
  LAStransform::usage();
  LASignore::usage();
  const std::string filter_help = testing::internal::GetCapturedStderr();
  LASreadOpener opener;
  // "-h" stops the parse at once: all the arguments stay in left, and neither "-merged" nor
  // "-keep_class 2" takes effect.
  Parsed p = parse(opener, {"-h", "-merged", "-keep_class", "2"});
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.left, (std::vector<std::string>{"-h", "-merged", "-keep_class", "2"}));
  ASSERT_FALSE(filter_help.empty());
  // The help must begin with the filter, transform and ignore usage, followed at once by the
  // opener's own section title, and must include the opener's "-inside_circle" line.
  EXPECT_EQ(p.err.rfind(filter_help + "Supported LAS Inputs\n", 0), 0u);
  EXPECT_NE(p.err.find("  -inside_circle center_x center_y radius\n"), std::string::npos);
  EXPECT_FALSE(opener.is_merged());
  EXPECT_EQ(opener.get_filter(), nullptr);
}

// Without filter options no filter is kept; a filter option that fails
// fails the parse and leaves no filter behind.
TEST(ReadOpenerParse, FilterFromTheCommandLine) {
  LASreadOpener none;
  // Without any filter option, get_filter stays null.
  EXPECT_TRUE(parse(none, {"-merged"}).ok);
  EXPECT_EQ(none.get_filter(), nullptr);

  LASreadOpener bad;
  // "-keep_class" without a class fails the parse, and the filter built for it is not kept.
  Parsed p = parse(bad, {"-merged", "-keep_class"});
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.err.rfind("ERROR: ", 0), 0u) << p.err;
  EXPECT_EQ(bad.get_filter(), nullptr);

  LASreadOpener masked;
  ASSERT_TRUE(parse(masked, {"-keep_class", "2"}).ok);
  masked.set_decompress_selective(1);
  // With a filter present, the result is the requested 1 combined with the filter's own decompress
  // selection.
  EXPECT_EQ(masked.get_decompress_selective(), 1u | masked.get_filter()->get_decompress_selective());
}

// "-faf" takes a start number only when the next argument begins with 1 to
// 9; "-faf_index" stores the index less one.
TEST(ReadOpenerParse, FlightlineNumbering) {
  struct Case {
    std::vector<std::string> args;
    int32_t start;
    int32_t index;
    std::vector<std::string> left;
    std::string err;
  };
  // Defaults are a start of 1 and an index of -1. "0" does not begin with 1 to 9, so it stays in
  // left. A start of 70000 warns twice, once alone and once with the default index -1. "-faf_index
  // 65535" stores 65534, but the warning quotes 65535 as given.
  const Case cases[] = {
      {{"-faf", "-merged"}, 1, -1, {}, ""},
      {{"-faf", "5"}, 5, -1, {}, ""},
      {{"-files_are_flightlines", "0"}, 1, -1, {"0"}, ""},
      {{"-faf", "70000"}, 70000, -1, {},
       "WARNING: files_are_flightlines start value 70000 is too large\n"
       "WARNING: files_are_flightlines start value 70000 plus index -1 is too large\n"},
      {{"-faf", "3", "-faf_index", "65535"}, 3, 65534, {},
       "WARNING: files_are_flightlines start value 3 plus index 65535 is too large\n"},
      // The smallest index once computed index - 1 in 32 bits (undefined
      // behaviour); it stays the smallest.
      {{"-faf", "1", "-faf_index", "-2147483648"}, 1, INT32_MIN, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    LASreadOpener opener;
    Parsed p = parse(opener, c.args);
    // The flight-line warnings never fail the parse.
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(opener.get_files_are_flightlines(), c.start);
    EXPECT_EQ(opener.get_files_are_flightlines_index(), c.index);
    EXPECT_EQ(p.left, c.left);
    EXPECT_EQ(p.err, c.err);
  }
}

// Optional attribute numbers are taken one after the other while each
// converts (an offset may be a literal zero); a bad data type is skipped.
TEST(ReadOpenerParse, ExtraAttributes) {
  LASreadOpener opener;
  // The first "-iadd_extra" takes scale 0.01, offset 0.0 and pre-scale 5, then stops at "-v".
  // "-iadd_attribute" takes scale 0.01, then stops at "abc", which does not convert and so is left
  // after "-v". Data type 11 is warned about and skipped, so only two attributes are counted.
  Parsed p = parse(opener, {"-iadd_extra", "4", "height", "above ground", "0.01", "0.0", "5", "-v",
                            "-iadd_attribute", "9", "amp", "amplitude", "0.01", "abc", "-iadd_extra", "11", "bad",
                            "type"});
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.left, (std::vector<std::string>{"-v", "abc"}));
  EXPECT_EQ(p.err, "WARNING: attribute data type 11 not supported. ignoring attribute 'bad'.\n");
  ASSERT_EQ(opener.get_number_attributes(), 2);
  const LASinputAttribute& a = opener.get_attribute(0);
  EXPECT_EQ(a.data_type, 4);
  EXPECT_EQ(a.name, "height");
  EXPECT_EQ(a.description, "above ground");
  EXPECT_EQ(a.scale, 0.01);
  EXPECT_EQ(a.offset, 0.0);
  EXPECT_EQ(a.pre_scale, 5.0);
  // pre_offset and no_data were not given, so they keep their defaults.
  EXPECT_EQ(a.pre_offset, 0.0);
  EXPECT_EQ(a.no_data, 2e307);
  const LASinputAttribute& b = opener.get_attribute(1);
  // The second attribute got only a scale, so its offset and pre-scale keep the defaults 0 and 1.
  EXPECT_EQ(b.scale, 0.01);
  EXPECT_EQ(b.offset, 0.0);
  EXPECT_EQ(b.pre_scale, 1.0);
}

TEST(ReadOpenerParse, NeighborsNeedOneBufferedInput) {
  lastest::TempDir dir;
  dir.write("n.las", "x");
  LASreadOpener two;
  // The one file is listed twice as input, and "-neighbors" is refused for more than one input
  // even with "-buffered".
  Parsed p = parse(two, {"-i", dir.file("n.las"), dir.file("n.las"), "-neighbors", dir.file("n.las"), "-buffered",
                         "10"});
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.err, "ERROR: neighbors only supported for one buffered input file, not for 2\n");
  LASreadOpener unbuffered;
  // With one input but no "-buffered", neighbours are refused as well.
  p = parse(unbuffered, {"-i", dir.file("n.las"), "-neighbors", dir.file("n.las")});
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.err, "ERROR: neighbors only make sense when used with '-buffered 50' or similar\n");
}

class ReadOpenerOpen : public testing::Test {
 protected:
  // Writes the points to a LAS file in the test directory, with the given quantization (the
  // default when none is given), and returns its path. The write is expected to succeed.
  std::string las(const std::string& name, const std::vector<lastest::Point>& points,
                  const lastest::Quantization& q = {}) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(lastest::write_las(path, points, q));
    return path;
  }
  lastest::TempDir dir;
};

// A single input read "merged" is a plain LAS reader; several are one
// merged reader; each open advances through the list.
TEST_F(ReadOpenerOpen, MergedOnlyOverSeveralFiles) {
  // Each point gives x, y, z. FilterReachesEveryReader adds a fourth value, which "-keep_class"
  // treats as the classification.
  const std::string a = las("a.las", {{1, 2, 3}, {4, 5, 6}});
  const std::string b = las("b.las", {{7, 8, 9}});
  LASreadOpener single;
  single.add_file_name(a.c_str());
  // With a single input, "merged" still yields a plain LAS reader, and that open uses up the only
  // input.
  single.set_merged(true);
  std::unique_ptr<LASreader> reader(single.open());
  ASSERT_TRUE(reader);
  EXPECT_NE(dynamic_cast<LASreaderLAS*>(reader.get()), nullptr);
  EXPECT_FALSE(single.active());
  EXPECT_STREQ(single.get_file_name(), a.c_str());

  LASreadOpener both;
  both.add_file_name(a.c_str());
  both.add_file_name(b.c_str());
  // The merged reader's count is the sum over its files: 2 + 1 = 3. Reading it to the end delivers
  // that many points.
  both.set_merged(true);
  reader.reset(both.open());
  ASSERT_TRUE(reader);
  EXPECT_NE(dynamic_cast<LASreaderMerged*>(reader.get()), nullptr);
  EXPECT_EQ(reader->npoints, 3);
  int count = 0;
  while (reader->read_point()) count++;
  EXPECT_EQ(count, 3);
  EXPECT_FALSE(both.active());
  // A merged open takes every input, so nothing remains and a further open returns null.
  EXPECT_EQ(both.open(), nullptr);

  // reset() returns to the first input. Without "merged", each open takes the next file in list
  // order until active() turns false.
  both.set_merged(false);
  both.reset();
  for (const std::string& expected : {a, b}) {
    ASSERT_TRUE(both.active());
    reader.reset(both.open());
    ASSERT_TRUE(reader);
    EXPECT_EQ(both.get_file_name(), expected);
  }
  EXPECT_FALSE(both.active());
}

// The filter of the command line reaches every reader: single files and
// every file of a merged reader deliver only the points it keeps.
TEST_F(ReadOpenerOpen, FilterReachesEveryReader) {
  // The fourth value is the classification. With "-keep_class 2", x = 1 and 3 pass from a.las and
  // x = 5 from b.las.
  const std::string a = las("a.las", {{1, 1, 1, 2}, {2, 2, 2, 5}, {3, 3, 3, 2}});
  const std::string b = las("b.las", {{4, 4, 4, 6}, {5, 5, 5, 2}});
  for (bool merged : {true, false}) {
    SCOPED_TRACE(merged ? "merged" : "one reader a file");
    LASreadOpener opener;
    ASSERT_TRUE(parse(opener, {"-i", a, b, "-keep_class", "2"}).ok);
    opener.set_merged(merged);
    std::vector<double> xs;
    // The loop covers both modes: merged gives one reader for both files, otherwise there is one
    // reader per file. Either way the kept x values are gathered in file order.
    while (opener.active()) {
      std::unique_ptr<LASreader> reader(opener.open());
      ASSERT_TRUE(reader);
      while (reader->read_point()) xs.push_back(reader->point.get_x());
    }
    EXPECT_EQ(xs, (std::vector<double>{1, 3, 5}));
  }
}

// The area options reach the reader; a LAS reader takes only the first of
// rectangle, tile and circle.
TEST_F(ReadOpenerOpen, AreaOptionsReachTheReader) {
  const std::string a = las("a.las", {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}});
  const std::string b = las("b.las", {{5, 5, 5}, {6, 6, 6}});
  struct Case {
    std::vector<std::string> options;
    uint32_t inside;
    std::vector<double> xs;
  };
  // The rectangle 2..4 keeps x = 2 and 3 but not 4. The tile at 3 with size 3 keeps 3, 4 and 5 but
  // not 6. The circle at (5, 5) with radius 1.5 keeps (4, 4) and (6, 6), each at a distance of
  // about 1.41, and drops (3, 3) at about 2.83. With both a circle and a rectangle, the rectangle
  // is the one used, and 0..2.5 keeps 1 and 2.
  const Case cases[] = {
      {{"-inside", "2", "2", "4", "4"}, LASreader::inside_is_rectangle, {2, 3}},
      {{"-inside_tile", "3", "3", "3"}, LASreader::inside_is_tile, {3, 4, 5}},
      {{"-inside_circle", "5", "5", "1.5"}, LASreader::inside_is_circle, {4, 5, 6}},
      {{"-inside_circle", "5", "5", "1.5", "-inside", "0", "0", "2.5", "2.5"}, LASreader::inside_is_rectangle, {1, 2}},
  };
  for (bool merged : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.options[0] + (merged ? " merged" : ""));
      LASreadOpener opener;
      std::vector<std::string> args = {"-i", a, b};
      args.insert(args.end(), c.options.begin(), c.options.end());
      ASSERT_TRUE(parse(opener, args).ok);
      opener.set_merged(merged);
      std::vector<double> xs;
      while (opener.active()) {
        std::unique_ptr<LASreader> reader(opener.open());
        ASSERT_TRUE(reader);
        // get_inside reports which kind of area the opener gave the reader, in both merged and
        // per-file modes.
        EXPECT_EQ(reader->get_inside(), c.inside);
        while (reader->read_point()) xs.push_back(reader->point.get_x());
      }
      EXPECT_EQ(xs, c.xs);
    }
  }
}

// The reader is chosen by a substring of the name, so tile.las.txt is LAS;
// a file that its reader cannot open fails with a message naming the
// reader.
TEST_F(ReadOpenerOpen, ReaderChosenByName) {
  // The name contains ".las", so the LAS reader is used despite the ".txt" ending.
  const std::string las_txt = las("tile.las.txt", {{1, 2, 3}});
  LASreadOpener opener;
  std::unique_ptr<LASreader> reader(opener.open(las_txt.c_str()));
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->npoints, 1);

  // A ".bin" name goes to the bin reader, which fails on these six bytes while reading the header.
  // Both error lines must match exactly.
  const std::string bin = dir.write("flight.bin", "binary");
  testing::internal::CaptureStderr();
  EXPECT_EQ(opener.open(bin.c_str()), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: reading terrasolid header\nERROR: cannot open lasreaderbin with file name '" + bin + "'\n");

  testing::internal::CaptureStderr();
  // Only the last line is looked for, since other messages may come before it for a file that does
  // not exist.
  EXPECT_EQ(opener.open(dir.file("absent.las").c_str()), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ERROR: cannot open lasreaderlas with file name '" + dir.file("absent.las") + "'\n"),
            std::string::npos);
}

// Any other name is text, read with the text options of the command line.
TEST_F(ReadOpenerOpen, TextInputTakesItsOptions) {
  // The header line is text, and the data rows are comma separated. The first row has x = 100.5,
  // classification 2 and intensity -1000.
  const std::string txt = dir.write("points.xyz", "id x y z c i\n7,100.5,200.25,3,2,-1000\n8,101,201,4,40,0\n");
  struct Case {
    std::vector<std::string> args;
    double x;
    int classification;
    int intensity;
    double x_scale;
    double x_offset;
  };
  // In the first case, -1000 + 1024 gives intensity 24. The second case has no translation, and
  // the test expects intensity 0. It also sets scale 0.001 and offset 100 explicitly, where the
  // first case gets a 1e-7 x scale with offset 100.
  const Case cases[] = {
      // Geographic-looking coordinates (within 360): x scale 1e-7.
      {{"-iparse", "sxyzci", "-iskip", "1", "-populate", "-itranslate_intensity", "1024"}, 100.5, 2, 24, 1e-7, 100.0},
      {{"-iparse", "sxyzci", "-rescale", "0.001", "0.001", "0.001", "-reoffset", "100", "200", "0"},
       100.5, 2, 0, 0.001, 100.0},
  };
  for (const Case& c : cases) {
    LASreadOpener opener;
    std::vector<std::string> args = {"-i", txt};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_TRUE(parse(opener, args).ok);
    testing::internal::CaptureStderr();
    std::unique_ptr<LASreader> reader(opener.open());
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reader) << err;
    EXPECT_EQ(reader->get_format(), 6);
    EXPECT_EQ(reader->header.x_scale_factor, c.x_scale);
    EXPECT_EQ(reader->header.x_offset, c.x_offset);
    ASSERT_TRUE(reader->read_point());
    EXPECT_DOUBLE_EQ(reader->point.get_x(), c.x);
    EXPECT_EQ(reader->point.classification, c.classification);
    EXPECT_EQ(reader->point.intensity, c.intensity);
  }
  // Two text files with "-merged" are one merged reader.
  const std::string second = dir.write("second.txt", "9 1 2 3\n");
  // txt gives two points and second.txt gives one, so the merged reader delivers 3.
  LASreadOpener merged;
  ASSERT_TRUE(parse(merged, {"-i", txt, second, "-merged", "-iparse", "sxyz"}).ok);
  testing::internal::CaptureStderr();
  std::unique_ptr<LASreader> reader(merged.open());
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(reader) << err;
  int count = 0;
  while (reader->read_point()) count++;
  EXPECT_EQ(count, 3);

  // Refused: a parse string with an unknown letter.
  struct Refused {
    std::vector<std::string> args;
    const char* last_message_line;
  };
  // An unknown letter in the parse string passes the parse but makes open() fail, and the reader's
  // error names the text reader.
  const Refused refused[] = {
      {{"-iparse", "xyzQ"}, "ERROR: cannot open lasreadertxt with file name '"},
  };
  for (const Refused& r : refused) {
    LASreadOpener opener;
    std::vector<std::string> args = {"-i", second};
    args.insert(args.end(), r.args.begin(), r.args.end());
    ASSERT_TRUE(parse(opener, args).ok);
    testing::internal::CaptureStderr();
    EXPECT_EQ(opener.open(), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(r.last_message_line), std::string::npos);
  }
}

// "-iptx_transform" moves the points of each PTX file by that file's own
// matrix: opening a second file replaces the first file's matrix.
TEST_F(ReadOpenerOpen, PtxTransformPerFile) {
  // Writes a PTX file of one column by one row: the scanner position, three axes, then a 4x4
  // matrix whose last row holds the translation, then one point at (1, 2, 3).
  auto ptx = [&](const char* name, const char* translation) {
    return dir.write(name, std::string("1\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n"
                                       "1 0 0 0\n0 1 0 0\n0 0 1 0\n") +
                               translation + " 1\n1 2 3\n");
  };
  const std::string first = ptx("first.ptx", "100 200 300");
  const std::string second = ptx("second.ptx", "10 20 30");
  LASreadOpener opener;
  ASSERT_TRUE(parse(opener, {"-i", first, second, "-iptx_transform", "-iparse", "xyz"}).ok);
  // The first file gives (1, 2, 3) plus (100, 200, 300). The second gives (1, 2, 3) plus (10, 20,
  // 30) = (11, 22, 33) and not (111, 222, 333), which shows the first matrix is not applied again.
  const double expected[2][3] = {{101, 202, 303}, {11, 22, 33}};
  for (const auto& e : expected) {
    testing::internal::CaptureStderr();
    std::unique_ptr<LASreader> reader(opener.open());
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reader) << err;
    ASSERT_TRUE(reader->read_point());
    EXPECT_NEAR(reader->point.get_x(), e[0], 0.01);
    EXPECT_NEAR(reader->point.get_y(), e[1], 0.01);
    EXPECT_NEAR(reader->point.get_z(), e[2], 0.01);
  }
}

// "-rescale" and "-reoffset" read every point into the requested
// quantization.
TEST_F(ReadOpenerOpen, RescaleAndReoffset) {
  // The file is stored with scale 0.001 on every axis and an x offset of 1000, so 1000.5 is stored
  // as 500.
  lastest::Quantization q;
  q.scale[0] = q.scale[1] = q.scale[2] = 0.001;
  q.offset[0] = 1000;
  const std::string a = las("fine.las", {{1000.5, 2.25, 3.125}}, q);
  LASreadOpener opener;
  // The point is read back at scale 0.01 with offsets 0.
  Parsed p = parse(opener, {"-i", a, "-rescale", "0.01", "0.01", "0.01", "-reoffset", "0", "0", "0"});
  ASSERT_TRUE(p.ok);
  std::unique_ptr<LASreader> reader(opener.open());
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->header.x_scale_factor, 0.01);
  EXPECT_EQ(reader->header.x_offset, 0.0);
  ASSERT_TRUE(reader->read_point());
  // 1000.5 / 0.01 = 100050 and 2.25 / 0.01 = 225. 3.125 / 0.01 = 312.5, which rounds to 313.
  EXPECT_EQ(reader->point.X, 100050);
  EXPECT_EQ(reader->point.Y, 225);
  EXPECT_EQ(reader->point.Z, 313);  // 312.5 rounds away from zero
}

}  // namespace
