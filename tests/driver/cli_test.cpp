// The program's command line: every own option with its message and exit
// code, the parsers' failures, the layer checks, the console questions and
// the ENTER waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/fifo_feeder.h"
#include "driver/program_runner.h"
#include "filters/lasfilter.h"
#include "filters/lasignore.h"
#include "filters/lastransform.h"
#include "support/lastestfiles.h"

namespace {

// Warning that the layer options print on standard error unless "-quiet" is given; compare the two
// "-ilay -stdin" cases below, which differ only in "-quiet" and in this text.
const char* const four_layer_warnings =
    "WARNING: do not expect LAY files to work across different versions\n"
    "         of Quillbox because the development of Strataset is still\n"
    "         not completed. this is just an awesome prototype as proof\n"
    "         of concept. we continue to gather community input ... (-;\n";

// Usage lines printed after the error when input and output name the same file.
const char* const usage_text =
    "usage:\n"
    "tiecheck -i lidar.las -cp cp.txt -keep_class 2\n"
    "tiecheck -i lidar.las -cp cp.csv -keep_class 2 8 -parse sxyz -step 2 -adjust_z -odix _adjusted -oqpk\n"
    "tiecheck -i lidar.qpk -cp cp.csv -keep_class 2 8 -parse xsysz -cp_out cp_out.csv\n"
    "tiecheck -i *.las -cp cp.txt -skip 3 -keep_class 2\n"
    "tiecheck -i lidar.txt -iparse cssxyz -cp cp.txt -parse ssxyz -skip 3 -keep_class 2 8\n"
    "tiecheck -i flight1*.txt -iparse sxyz -iskip 2 -cp cp.txt -parse sssxyz -skip 1\n"
    "tiecheck -h\n";

// Expected help for the read options, in the order "-h" prints it: after the filter help and
// before the output and program help.
const char* const input_help =
    "Supported LAS Inputs\n"
    "  -i lidar.las\n"
    "  -i lidar.qpk\n"
    "  -i lidar1.las lidar2.las lidar3.las -merged\n"
    "  -i *.las - merged\n"
    "  -i flight0??.qpk flight1??.qpk\n"
    "  -i terrasolid.bin\n"
    "  -i esri.shp\n"
    "  -i lidar.txt -iparse xyzti -iskip 2 (on-the-fly from ASCII)\n"
    "  -i lidar.txt -iparse xyzi -itranslate_intensity 1024\n"
    "  -lof file_list.txt\n"
    "  -stdin (pipe from stdin)\n"
    "  -rescale 0.01 0.01 0.001\n"
    "  -rescale_xy 0.01 0.01\n"
    "  -rescale_z 0.01\n"
    "  -reoffset 600000 4000000 0\n"
    "Fast AOI Queries for LAS/QPK with spatial indexing LAX files\n"
    "  -inside min_x min_y max_x max_y\n"
    "  -inside_tile ll_x ll_y size\n"
    "  -inside_circle center_x center_y radius\n";

const char* const own_help =
    "Control points and report\n"
    "  -cp cp.txt -parse sxyz -skip 1 (columns: x y z, s skipped, l land-cover label)\n"
    "  -cp_out cp_out.txt (one line per control point, else stdout)\n"
    "  -step 5 -cp_ignore_diff 0.5 -cp_ignore_diff_above 0.3 -cp_ignore_diff_below -0.3\n"
    "  -adjust_z -v -vv -quiet -wait -version\n"
    "  -cores 2 (threads decoding compressed inputs; default one per core, 1 decodes on one)\n"
    "  -asprs (ASPRS 2023 and 2014 vertical accuracy after the statistics)\n"
    "  -cp_vegetated forest,shrub (labels of vegetated checkpoints)\n"
    "  -cp_rmse 0.01 (vertical RMSE of the control survey itself)\n"
    "  -report_json report.json (machine-readable report)\n"
    "  -report_html report.html (visual report, one self-contained file)\n"
    "Layer files\n"
    "  -ilay (read every input through its layer file; -ilay 2 the first two layers, -ilay -1 all but the last)\n"
    "  -ilaydir layers (layer files in that folder)\n"
    "  -adjust_z -olay (record the shift in a layer file, keep the point files) -olaydir layers\n";

const char* const output_help =
    "Supported LAS Outputs\n"
    "  -o lidar.las\n"
    "  -o lidar.qpk\n"
    "  -o xyzta.txt -oparse xyzta (on-the-fly to ASCII)\n"
    "  -o terrasolid.bin\n"
    "  -odir C:\\data\\ground (specify output directory)\n"
    "  -odix _classified (specify file name appendix)\n"
    "  -ocut 2 (cut the last two characters from name)\n"
    "  -olas -oqpk -otxt -obin -oqi (specify format)\n"
    "  -owrl (VRML points; a name made from the input ends in .txt)\n"
    "  -stdout (pipe to stdout)\n"
    "  -nil    (pipe to NULL)\n";

// A 21 by 21 grid of unit spacing on z = 100 + x / 2 + y / 4 (relative to
// 1000, 2000), and two control points on it, 0.25 below and 0.5 above.
class ProgramTest : public testing::Test {
 protected:
  // Both LAS files hold 441 points (21 by 21) whose z values are multiples of 0.25, so the z scale
  // of 0.125 stores them exactly. At control point one, x = y = 5.5 relative, so the surface gives
  // 100 + 2.75 + 1.375 = 104.125 against 103.875, a diff of 0.25. Point two gives 100 + 5.25 +
  // 3.125 = 108.375 against 108.875, a diff of -0.5.
  void SetUp() override {
    std::vector<lastest::Point> points;
    for (int y = 0; y <= 20; y++) {
      for (int x = 0; x <= 20; x++) points.push_back({1000.0 + x, 2000.0 + y, 100 + x * 0.5 + y * 0.25});
    }
    lastest::Quantization q;
    q.scale[0] = q.scale[1] = 0.25;
    q.scale[2] = 0.125;
    ASSERT_TRUE(lastest::write_las(dir.file("a.las"), points, q));
    // A second identical file for the cases that need two inputs.
    ASSERT_TRUE(lastest::write_las(dir.file("b.las"), points, q));
    dir.write("cp.txt", "1005.5 2005.5 103.875\n1010.5 2012.5 108.875\n");
    // A control point far outside the grid, for the no-coverage paths.
    dir.write("far.txt", "9000 9000 0\n");
    // A line that does not parse as x y z, so the file yields no control points.
    dir.write("empty.txt", "no control point here\n");
  }
  // Runs the program with the temporary folder as the working directory, so the relative names
  // above resolve there; input is fed to standard input.
  ProgramResult run(const std::vector<std::string>& args, const std::string& input = "") {
    return run_program(args, input, dir.get_path());
  }
  lastest::TempDir dir;
};

// Standard-error line of every run where both control points fall on the grid.
const char* const two_sampled = "sampled TIN at 2 of 2 control points.\n";

// The filter, transform and ignore help that the read opener prints first.
std::string filter_help() {
  // Captures what the three usage functions print, so the expected "-h" text follows them whatever
  // they contain.
  testing::internal::CaptureStderr();
  LASfilter::usage();
  LAStransform::usage();
  LASignore::usage();
  return testing::internal::GetCapturedStderr();
}

// Each case runs the program alone and compares only the exit code and standard error; standard
// output is not checked here.
TEST_F(ProgramTest, OptionsMessagesAndExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  };
  // With "-ilay" and no layer file next to a.las, the run reports it and goes on with the point
  // file.
  const std::string no_layer_file = "ERROR: cannot open file 'a.lay'\nWARNING: could not open LAY file ... skipping\n";
  const Case cases[] = {
      {{"-cp"}, 1, "ERROR: '-cp' needs 1 argument: <control point file name>\n"},
      {{"-cp_ignore_diff_above"}, 1, "ERROR: '-cp_ignore_diff_above' needs 1 argument: above\n"},
      {{"-cp_ignore_diff_below"}, 1, "ERROR: '-cp_ignore_diff_below' needs 1 argument: below\n"},
      {{"-cp_ignore_diff"}, 1, "ERROR: '-cp_ignore_diff' needs 1 argument: value\n"},
      {{"-cp_ignore_diff", "0"}, 1, "ERROR: '-cp_ignore_diff' needs positive value as argument, not '0'\n"},
      {{"-cp_ignore_diff", "-0.3"}, 1, "ERROR: '-cp_ignore_diff' needs positive value as argument, not '-0.3'\n"},
      {{"-cp_out"}, 1, "ERROR: '-cp_out' needs 1 argument: <control point output file name>\n"},
      {{"-cores"}, 1, "ERROR: '-cores' needs 1 argument: number of cores (at least 1)\n"},
      {{"-cores", "0"}, 1, "ERROR: '-cores' needs 1 argument: number of cores (at least 1)\n"},
      {{"-parse"}, 1, "ERROR: '-parse' needs 1 argument: <parse string>\n"},
      {{"-cp_parse"}, 1, "ERROR: '-cp_parse' needs 1 argument: <parse string>\n"},
      {{"-step"}, 1, "ERROR: '-step' needs 1 argument: <step size>\n"},
      {{"-step", "abc"}, 1, "ERROR: '-step' needs 1 argument: <step size> but 'abc' in not a valid value\n"},
      {{"-step", "-2"}, 1, "ERROR: '-step' needs 1 argument: <step size> but -2 in not a valid value\n"},
      {{"-step", "0"}, 1, "ERROR: '-step' needs 1 argument: <step size> but 0 in not a valid value\n"},
      {{"-step", "nan"}, 1, "ERROR: '-step' needs 1 argument: <step size> but nan in not a valid value\n"},
      {{"-skip"}, 1, "ERROR: '-skip' needs 1 argument: <number of lines>\n"},
      {{"-ilaydir"}, 1, "ERROR: '-ilaydir' needs 1 argument: directory name\n"},
      {{"-olaydir"}, 1, "ERROR: '-olaydir' needs 1 argument: directory name\n"},
      {{"-frobnicate"}, 1, "ERROR: cannot understand argument '-frobnicate'\n"},
      {{"-cp", "cp.txt", "stray"}, 1, "ERROR: cannot understand argument 'stray'\n"},
      {{"-version"}, 0, std::string("tiecheck of Quillbox, version ") + TIECHECK_VERSION + "\n"},
      {{"-gui"}, 1,
       "WARNING: not compiled with GUI support. ignoring '-gui' ...\n"
       "ERROR: no control point file specified\n"},
      {{"-h"}, 1, filter_help() + input_help + output_help + own_help + "ERROR: cannot understand argument '-h'\n"},
      {{"-keep_class"}, 1, "ERROR: '-keep_class' needs at least 1 argument: classification\n"},
      // The parsers in front of the driver.
      {{"-epsg", "40000"}, 1, "ERROR: '-epsg' needs 1 argument: EPSG code but 40000 is not a valid code\n"},
      {{"-i"}, 1, "ERROR: '-i' needs at least 1 argument: file_name or wild_card\n"},
      {{"-odir", "nowhere"}, 1, "ERROR: 'nowhere' is not a valid directory\n"},
      // The run's first checks.
      {{"-i", "a.las"}, 1, "ERROR: no control point file specified\n"},
      {{"-cp", "cp.txt"}, 1, "ERROR: no input specified\n"},
      {{"-i", "a.las", "-o", "a.las", "-cp", "cp.txt"}, 1,
       std::string("ERROR: input and output file name are identical\n") + usage_text},
      {{"-i", "a.las", "-cp", "missing.txt"}, 1, "ERROR: could not open 'missing.txt'\n"},
      {{"-i", "a.las", "-cp", "empty.txt"}, 1, "ERROR: did not find any control points in 'empty.txt'\n"},
      {{"-i", "a.las", "-cp", "cp.txt", "-quiet"}, 0, two_sampled},
      {{"-i", "a.las", "-cp", "cp.txt", "-quiet", "-adjust_z", "-o", "adjusted.las"}, 0, two_sampled},
      {{"-i", "a.las", "-cp", "cp.txt", "-quiet", "-adjust_z", "-o", "./a.las"}, 1,
       "ERROR: output './a.las' would overwrite the input 'a.las'\n"},
      // An argument typed with the dash of the Windows-1252 code page.
      {{"-i", "a.las", "\x96" "cp", "cp.txt", "\x96quiet"}, 0, two_sampled},
      // Layer checks and layer runs.
      {{"-ilay", "-stdin", "-cp", "cp.txt"}, 1, std::string(four_layer_warnings) +
                                                   "ERROR: cannot use '-ilay' for piped input\n"},
      {{"-quiet", "-ilay", "-stdin"}, 1, "ERROR: cannot use '-ilay' for piped input\n"},
      {{"-olay", "-inside", "0", "0", "1", "1", "-i", "a.las"}, 1,
       std::string(four_layer_warnings) + "ERROR: inside queries and '-olay' cannot currently be combined.\n"},
      {{"-ilaydir", "layers", "-buffered", "10", "-i", "a.las", "b.las"}, 1,
       std::string(four_layer_warnings) + "ERROR: on-the-fly buffering and '-ilay' cannot currently be combined.\n"},
      // Without a layer file the run warns and reads the point file alone.
      {{"-i", "a.las", "-cp", "cp.txt", "-ilay", "3", "-quiet"}, 0, no_layer_file + two_sampled},
      // "-ilay" takes no count from "-cp": the control-point file is set.
      {{"-i", "a.las", "-ilay", "-cp", "cp.txt", "-quiet"}, 0, no_layer_file + two_sampled},
      {{"-i", "a.las", "-ilay", "-5", "-cp", "cp.txt", "-quiet"}, 0, no_layer_file + two_sampled},
      {{"-i", "a.las", "-ilay_whatever", "-cp", "cp.txt", "-quiet"}, 0, no_layer_file + two_sampled},
      {{"-i", "a.las", "-cp", "cp.txt", "-ilaydir", "nowhere", "-quiet"}, 0,
       "ERROR: cannot open file 'nowhere/a.lay'\nWARNING: could not open LAY file ... skipping\n" +
           std::string(two_sampled)},
      {{"-i", "a.las", "-cp", "cp.txt", "-olaydir", "nowhere", "-adjust_z", "-quiet"}, 1,
       std::string(two_sampled) + "ERROR: cannot open file 'nowhere/a.lay'\nERROR: opening lasmodify file for 'a.las'\n"},
  };
  // The joined arguments label any failure, so a broken case in the table can be found.
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    const ProgramResult r = run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.err, c.err);
  }
}

// The driver's run options reach the run: thresholds, skipped lines,
// parse string, step.
TEST_F(ProgramTest, OptionsReachTheRun) {
  // A heading line before the two control points, to test "-skip" and an unparsed first line.
  dir.write("cp_heading.txt", "id x y z\nA 1005.5 2005.5 103.875\nB 1010.5 2012.5 108.875\n");
  const std::string a = "1005.5 2005.5 103.875\n";
  const std::string b = "1010.5 2012.5 108.875\n";
  struct Case {
    std::vector<std::string> options;
    std::string out;
    std::string err;
  };
  // Output columns are the status (only with ignore thresholds), the diff, the lidar z and the
  // control-point line as read. With a bound of 0.3, 0.25 is used and -0.5 is ignored. With only
  // an upper bound of 0.2, 0.25 is ignored while -0.5 stays, although the message shows the unset
  // lower bound as 0. With "-cp_parse" and no skip, the heading fails to parse and comes out with
  // "diff lidar_z" in front. A step of 0.4 on the grid of unit spacing leaves both points without
  // coverage, shown as "- -".
  const Case cases[] = {
      {{"-cp_ignore_diff", "0.3"}, "used 0.25 104.125 " + a + "ignored -0.5 108.375 " + b,
       "WARNING: there were 1 ignored control points with diff above 0.3 or below -0.3.\n"
       "sampled TIN at 1 of 2 control points.\n"},
      {{"-cp_ignore_diff_above", "0.2"}, "ignored 0.25 104.125 " + a + "used -0.5 108.375 " + b,
       "WARNING: there were 1 ignored control points with diff above 0.2 or below 0.\n"
       "sampled TIN at 1 of 2 control points.\n"},
      {{"-cp_ignore_diff_below", "-0.4"}, "used 0.25 104.125 " + a + "ignored -0.5 108.375 " + b,
       "WARNING: there were 1 ignored control points with diff above 0 or below -0.4.\n"
       "sampled TIN at 1 of 2 control points.\n"},
      {{"-cp", "cp_heading.txt", "-parse", "sxyz", "-skip", "1"},
       "0.25 104.125 A " + a + "-0.5 108.375 B " + b, two_sampled},
      {{"-cp", "cp_heading.txt", "-cp_parse", "sxyz"},
       "diff lidar_z id x y z\n0.25 104.125 A " + a + "-0.5 108.375 B " + b, two_sampled},
      {{"-step", "0.4"}, "- - " + a + "- - " + b,
       "WARNING: there were 2 control points without sufficient LIDAR coverage.\n"
       "sampled TIN at 0 of 2 control points.\n"},
  };
  // Every case starts from the same base command; the case options come after it, so a later "-cp"
  // replaces cp.txt.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0] + " " + c.options[1]);
    std::vector<std::string> args = {"-i", "a.las", "-cp", "cp.txt", "-quiet"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramResult r = run(args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// The single line feed on standard input answers the ENTER prompt, so the run can end.
TEST_F(ProgramTest, WaitAfterSuccess) {
  const ProgramResult r = run({"-i", "a.las", "-cp", "cp.txt", "-quiet", "-wait"}, "\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, std::string(two_sampled) + "<press ENTER>\n");
  // Errors of a command-line run never wait.
  const ProgramResult e = run({"-i", "a.las", "-cp", "missing.txt", "-wait"});
  EXPECT_EQ(e.err, "ERROR: could not open 'missing.txt'\n");
}

// LAS points piped into standard input.
TEST_F(ProgramTest, PointsFromStandardInput) {
  // The bytes of a.las are piped in, so the sampled values match those of the run that reads a.las
  // by name.
  const ProgramResult r = run({"-stdin", "-cp", "cp.txt", "-quiet"}, lastest::read_file(dir.file("a.las")));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, two_sampled);
  EXPECT_EQ(r.out, "0.25 104.125 1005.5 2005.5 103.875\n-0.5 108.375 1010.5 2012.5 108.875\n");
}

// Control points from a named pipe, as "-cp <(...)" in a shell gives them:
// the pipe is read once and serves both passes. (Its second open used to
// wait for ever for a writer.)
TEST_F(ProgramTest, ControlPointsFromANamedPipe) {
  // The feeder puts the text of cp.txt into a named pipe; "-cp" names the pipe, and the program
  // must read it for both passes without a second writer.
  FifoFeeder feeder(dir.file("cp.fifo"), lastest::read_file(dir.file("cp.txt")));
  ASSERT_TRUE(feeder.is_made());
  // Called directly rather than through run, to pass an explicit limit of 30 as the fourth
  // argument.
  const ProgramResult r = run_program({"-i", "a.las", "-cp", "cp.fifo", "-quiet"}, "", dir.get_path(), 30);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, two_sampled);
  EXPECT_EQ(r.out, "0.25 104.125 1005.5 2005.5 103.875\n-0.5 108.375 1010.5 2012.5 108.875\n");
  // Confirms that the program took the text from the pipe rather than finishing without it.
  EXPECT_TRUE(feeder.was_read());
}

// "-cp_out" goes into the "-odir" directory under its base name.
TEST_F(ProgramTest, ControlPointOutputIntoOutputDirectory) {
  // "-odir" names a folder that exists, since the parsers refuse a missing one (see "nowhere"
  // above).
  ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
  // The directory part of "-cp_out" is dropped: only cp.txt is kept and placed under out, and
  // standard output stays empty because the report goes to the file.
  const ProgramResult r = run({"-i", "a.las", "-cp", "cp.txt", "-quiet", "-odir", "out", "-cp_out", "some/where/cp.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(lastest::read_file(dir.file("out/cp.txt")),
            "0.25 104.125 1005.5 2005.5 103.875\n-0.5 108.375 1010.5 2012.5 108.875\n");
}

// The control-point output lost on a full device or disk was reported as
// success ("-cp_out /dev/full" ended with exit code 0): every such run now
// ends with exit code 1 after the message, and leaves no part of a file.
TEST_F(ProgramTest, ControlPointOutputThatCannotBeWritten) {
  // Two control points and comment lines copied after them: more than the
  // 1024 bytes a file may grow to below, far less than the messages need.
  std::string long_cp = "1005.5 2005.5 103.875\n1010.5 2012.5 108.875\n";
  // Each comment line is 50 bytes, so the file holds 44 + 2000 bytes, about twice the 1024-byte
  // limit of the third case.
  for (int i = 0; i < 40; i++) long_cp += "# a comment line that the output copies unchanged\n";
  dir.write("long.txt", long_cp);
  const std::string cannot_write = "ERROR: could not write control point output ";
  struct Case {
    std::vector<std::string> args;
    std::string stdout_path;
    rlim_t file_size_limit;
    std::string err;
  };
  // /dev/full accepts the open but fails every write; the second case sends standard output there.
  // The third case lets the file open but stops its growth at 1024 bytes. The last case shows that
  // the write error still ends the run after the no-coverage warning.
  const Case cases[] = {
      {{"-cp", "cp.txt", "-cp_out", "/dev/full"}, "", RLIM_INFINITY, cannot_write + "'/dev/full'\n"},
      {{"-cp", "cp.txt"}, "/dev/full", RLIM_INFINITY, cannot_write + "'stdout'\n"},
      {{"-cp", "long.txt", "-cp_out", "out.txt"}, "", 1024, cannot_write + "'out.txt'\n"},
      {{"-cp", "far.txt", "-cp_out", "/dev/full"}, "", RLIM_INFINITY,
       "WARNING: none of 441 points cover any control point. all filtered or too far.\n" + cannot_write +
           "'/dev/full'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    std::vector<std::string> args = {"-i", "a.las", "-quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Extra arguments set where standard output goes and a limit on the size of files the run
    // writes.
    const ProgramResult r = run_program(args, "", dir.get_path(), 120, c.stdout_path, c.file_size_limit);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.err);
    // Every case, including those that never name out.txt, must leave no out.txt in the folder.
    EXPECT_NE(access(dir.file("out.txt").c_str(), F_OK), 0);
  }
}

TEST_F(ProgramTest, BrokenInputFile) {
  // Text with no LAS header, so the reader fails on open.
  dir.write("broken.las", "this is not a LAS file");
  const ProgramResult r = run({"-i", "broken.las", "-cp", "cp.txt"});
  EXPECT_EQ(r.exit_code, 1);
  const std::string tail =
      "ERROR: cannot open lasreaderlas with file name 'broken.las'\n"
      "ERROR: could not open lasreader\n";
  // Only the end of standard error is compared, as lines before the two reader errors are not
  // fixed by this test.
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
  EXPECT_EQ(r.out, "");
}

// Without arguments the program asks for the two names, runs with the
// defaults and waits for ENTER before every end but the no-coverage end.
TEST_F(ProgramTest, ConsoleMode) {
  // The prompt starts with the binary's name as the build defines it, and both questions come
  // before any answer is echoed.
  const std::string prompt = std::string(TIECHECK_BINARY) +
                             " is better run in the command line\n"
                             "enter input file: enter control point file: ";
  // The answers name the input and the control-point file, and the last line feed answers the
  // final ENTER wait.
  ProgramResult r = run({}, "a.las\ncp.txt\n\n");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(r.err.rfind(prompt, 0), 0u) << r.err;
  // Lines that start with "took " hold run times that change from run to run, so they are removed
  // before comparing.
  std::string rest = without_lines(r.err.substr(prompt.size()), "took ");
  // Worked from diffs 0.25 and -0.5: avgabs 0.375, avg -0.125, rms sqrt((0.0625 + 0.25) / 2) =
  // 0.395285, and stddev with n - 1 in the denominator, sqrt(2 * 0.375^2) = 0.53033.
  EXPECT_EQ(rest, std::string(two_sampled) +
                      "avgabs/rms/stddev/avg of elevation errors are 0.375/0.395285/0.53033/-0.125 meter. skew is 0.\n"
                      "<press ENTER>\n");
  EXPECT_EQ(r.out, "0.25 104.125 1005.5 2005.5 103.875\n-0.5 108.375 1010.5 2012.5 108.875\n");

  // A missing input file ends with the missing-input error, followed by the wait.
  r = run({}, "missing.las\ncp.txt\n\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, prompt + "ERROR: no input specified\n<press ENTER>\n");

  // Answers ended by carriage return and line feed still name the files, as the error quotes
  // 'empty.txt' without the return.
  r = run({}, "a.las\r\nempty.txt\r\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, prompt + "ERROR: did not find any control points in 'empty.txt'\n<press ENTER>\n");

  // No ENTER is supplied and none is asked: the no-coverage end exits 0 without the wait, printing
  // "- -" for the uncovered point.
  r = run({}, "a.las\nfar.txt\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, prompt + "WARNING: none of 441 points cover any control point. all filtered or too far.\n");
  EXPECT_EQ(r.out, "- - 9000 9000 0\n");

  // Standard input ends at once: empty answers, and the wait does not hang.
  r = run({}, "");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, prompt + "ERROR: no control point file specified\n<press ENTER>\n");
}

}  // namespace
