// The accuracy report of whole runs over LAS files written with our writer:
// the JSON report against the printed statistics and the control-point
// output line by line, the ASPRS figures against closed forms on a plane,
// feet inputs, labels, the no-coverage end, the option errors and the
// output names a report may not take. Also the JSON text itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/jsonwriter.h"
#include "driver/plane_fixture.h"
#include "driver/program_runner.h"
#include "geo/geokeys.h"
#include "support/jsonread.h"
#include "support/lastestfiles.h"
#include "support/tempdir.h"

namespace {

using lastest::JsonReader;
using lastest::JsonValue;
using lastest::Point;
using lastest::Quantization;
using planetest::exact_quantization;
using planetest::format;
using planetest::origin_x;
using planetest::origin_y;
using planetest::plane;
using planetest::plane_points;

// A control point at relative (x, y), `difference` below the plane, with a
// label column last (read by "sxyzl"; an empty one gives no label).
std::string cp_line(const char* name, const char* label, double x, double y, double difference) {
  char text[200];
  std::snprintf(text, sizeof(text), "%s,%.10g,%.10g,%.10g,%s\n", name, origin_x + x, origin_y + y,
                plane(x, y) - difference, label);
  return text;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::vector<std::string> split_fields(const std::string& line, char separator) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t end = line.find(separator, start);
    if (end == std::string::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

JsonValue read_json(const std::string& path) {
  JsonValue value;
  EXPECT_TRUE(JsonReader::read(lastest::read_file(path), &value)) << lastest::read_file(path);
  return value;
}

class AccuracyReportRun : public testing::Test {
 protected:
  ProgramResult run(const std::vector<std::string>& args) { return run_program(args, "", dir.get_path()); }
  lastest::TempDir dir;
};

// Labelled control points on the plane: two open, one unlabelled, two in
// the forest, one ignored, one outside the LiDAR, a heading and a comment.
struct LabelledCp {
  const char* name;
  const char* label;
  double x, y, difference;
};
const LabelledCp labelled_cps[] = {
    {"CP1", "open", 5.5, 5.5, 0.5},       {"CP2", "forest", 12.25, 20.75, -0.5}, {"CP3", "", 30.5, 10.5, 0.25},
    {"CP4", "forest", 20.75, 25.25, 0.75}, {"CP5", "open", 35.5, 4.5, -0.25},   {"CP6", "open", 8.5, 14.5, 1.5},
    {"OUT", "urban", 400, 400, 0.0},
};

std::string labelled_file() {
  std::string text = "name,x,y,z,cover\n";
  for (const LabelledCp& c : labelled_cps) {
    text += cp_line(c.name, c.label, c.x, c.y, c.difference);
    if (c.name[2] == '2') text += "# checked twice\n";
  }
  return text;
}

// Every control point of the JSON report against its line of the
// control-point output (status, difference and LiDAR elevation as printed)
// and of the control-point file (by its line number), and the statistics
// line against the JSON statistics.
TEST_F(AccuracyReportRun, JsonEqualsThePrintedOutputLineByLine) {
  ASSERT_TRUE(lastest::write_las(dir.file("plane.las"), plane_points(), exact_quantization()));
  const std::string cp_text = labelled_file();
  dir.write("cp.csv", cp_text);
  const ProgramResult r = run({"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyzl", "-cp_out", "out.csv",
                               "-cp_ignore_diff", "1", "-report_json", "report.json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const JsonValue json = read_json(dir.file("report.json"));
  const std::vector<std::string> out = split_lines(lastest::read_file(dir.file("out.csv")));
  const std::vector<std::string> cp_lines = split_lines(cp_text);

  EXPECT_EQ(json["tool"].text, "tiecheck");
  EXPECT_EQ(json["version"].text, TIECHECK_VERSION);
  ASSERT_EQ(json["inputs"].items.size(), 1u);
  EXPECT_EQ(json["inputs"].items[0].text, "plane.las");
  EXPECT_EQ(json["control_points"].text, "cp.csv");
  EXPECT_EQ(json["parse"].text, "sxyzl");
  EXPECT_EQ(json["step"].number, 5.0);
  EXPECT_EQ(json["unit"].text, "meter");
  const JsonValue& counts = json["counts"];
  EXPECT_EQ(counts["control_points"].number, 7);
  EXPECT_EQ(counts["used"].number, 5);
  EXPECT_EQ(counts["ignored"].number, 1);
  EXPECT_EQ(counts["not_covered"].number, 1);

  // The output: heading, then the lines of the file in order.
  ASSERT_EQ(out.size(), cp_lines.size());
  EXPECT_EQ(out[0], "status,diff,lidar_z," + cp_lines[0]);
  const std::vector<JsonValue>& points = json["points"].items;
  ASSERT_EQ(points.size(), 7u);
  size_t next_point = 0;
  for (size_t i = 1; i < out.size(); i++) {
    SCOPED_TRACE(out[i]);
    if (out[i] == cp_lines[i]) continue;  // the comment, passed through
    ASSERT_LT(next_point, points.size());
    const JsonValue& p = points[next_point++];
    EXPECT_EQ(p["line"].number, static_cast<double>(i + 1));
    const std::vector<std::string> fields = split_fields(out[i], ',');
    const std::string status = p["status"].text;
    EXPECT_EQ(fields[0], status == "not_covered" ? "skipped" : status);
    if (status == "not_covered") {
      EXPECT_TRUE(p["diff"].is_null() && p["lidar_z"].is_null());
      EXPECT_EQ(fields[1], "-");
      EXPECT_EQ(fields[2], "-");
    } else {
      // Float values widened to double: back to float, they print as the
      // output does.
      EXPECT_EQ(static_cast<double>(static_cast<float>(p["diff"].number)), p["diff"].number);
      EXPECT_EQ(format("%g", p["diff"].number), fields[1]);
      EXPECT_EQ(format("%g", p["lidar_z"].number), fields[2]);
    }
    EXPECT_EQ(format("%.10g", p["x"].number), fields[4]);
    EXPECT_EQ(format("%.10g", p["y"].number), fields[5]);
    EXPECT_EQ(format("%.10g", p["z"].number), fields[6]);
    EXPECT_EQ((p["label"].is_null() ? std::string() : p["label"].text) + "\n", fields[7]);
  }
  EXPECT_EQ(next_point, points.size());

  const JsonValue& s = json["statistics"];
  char statistics[256];
  std::snprintf(statistics, sizeof(statistics),
                "avgabs/rms/stddev/avg of elevation errors are %g/%g/%g/%g meter. skew is %g.\n",
                s["avgabs"].number, s["rms"].number, s["stddev"].number, s["avg"].number, s["skew"].number);
  EXPECT_NE(r.err.find(statistics), std::string::npos) << r.err << statistics;
  // Used: 0.5 -0.5 0.25 0.75 -0.25.
  EXPECT_EQ(s["avg"].number, 0.15);
  EXPECT_EQ(s["min"].number, -0.5);
  EXPECT_EQ(s["max"].number, 0.75);
  EXPECT_EQ(s["median"].number, 0.25);
  EXPECT_DOUBLE_EQ(s["p95_abs"].number, 0.7);  // |d| .25 .25 .5 .5 .75: .5 + .8 (.75 - .5)
}

// The ASPRS figures against closed forms: with the forest vegetated the
// NVA differences are 0.5, 0.25 and -0.25, the VVA ones -0.5 and 0.75.
TEST_F(AccuracyReportRun, AsprsFiguresMatchClosedForms) {
  ASSERT_TRUE(lastest::write_las(dir.file("plane.las"), plane_points(), exact_quantization()));
  dir.write("cp.csv", labelled_file());
  const ProgramResult r =
      run({"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyzl", "-cp_ignore_diff", "1", "-cp_vegetated",
           "forest,shrub", "-cp_rmse", "0.05", "-report_json", "report.json", "-asprs"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const JsonValue json = read_json(dir.file("report.json"));
  const JsonValue& a = json["asprs2023"];
  const double nva = std::sqrt(0.375 / 3);
  const double vva = std::sqrt(0.8125 / 2);
  const double product = std::sqrt(nva * nva + 0.05 * 0.05);
  EXPECT_DOUBLE_EQ(a["rmse_z"].number, std::sqrt(1.1875 / 5));
  EXPECT_DOUBLE_EQ(a["nva_rmse_z"].number, nva);
  EXPECT_DOUBLE_EQ(a["vva_rmse_z"].number, vva);
  EXPECT_EQ(a["n_nva"].number, 3);
  EXPECT_EQ(a["n_vva"].number, 2);
  EXPECT_EQ(a["checkpoint_rmse_z"].number, 0.05);
  EXPECT_DOUBLE_EQ(a["product_rmse_z"].number, product);
  EXPECT_EQ(a["accuracy_class_cm"].number, 66.7);  // 36.7 cm
  EXPECT_EQ(a["enough_checkpoints"].kind, JsonValue::Kind::boolean);
  EXPECT_FALSE(a["enough_checkpoints"].flag);
  const JsonValue& old = json["asprs2014"];
  EXPECT_DOUBLE_EQ(old["nva_95"].number, 1.96 * nva);
  EXPECT_DOUBLE_EQ(old["vva_95th_percentile"].number, 0.7375);  // .5 + .95 (.75 - .5)

  // By label in the order of first appearance; the ignored CP6 and the
  // uncovered OUT count in no figure but keep their labels.
  const JsonValue& by_label = json["by_label"];
  ASSERT_EQ(by_label.members.size(), 4u);
  EXPECT_EQ(by_label.members[0].first, "open");
  EXPECT_EQ(by_label.members[1].first, "forest");
  EXPECT_EQ(by_label.members[2].first, "");
  EXPECT_EQ(by_label.members[3].first, "urban");
  const JsonValue& open = by_label["open"];
  EXPECT_EQ(open["n"].number, 2);
  EXPECT_EQ(open["avg"].number, 0.125);
  EXPECT_DOUBLE_EQ(open["rms"].number, std::sqrt(0.3125 / 2));
  EXPECT_EQ(open["min"].number, -0.25);
  EXPECT_EQ(open["max"].number, 0.5);
  EXPECT_EQ(by_label["urban"]["n"].number, 0);
  EXPECT_TRUE(by_label["urban"]["avg"].is_null());
  EXPECT_TRUE(by_label.has("urban"));

  const std::string expected_lines =
      "ASPRS 2023: RMSEz " + format("%g", std::sqrt(1.1875 / 5)) + " meter over 5 checkpoints: non-vegetated (NVA) " +
      format("%g", nva) + " meter over 3, vegetated (VVA) " + format("%g", vva) + " meter over 2.\n" +
      "ASPRS 2023: product RMSEz " + format("%g", product) +
      " meter with checkpoint RMSEz 0.05 meter: accuracy class 66.7 cm.\n" + "ASPRS 2014: NVA " +
      format("%g", 1.96 * nva) + " meter at 95% confidence, VVA 0.7375 meter at the 95th percentile.\n" +
      "WARNING: ASPRS 2023 asks for at least 30 non-vegetated checkpoints, not 3.\n";
  const size_t statistics = r.err.find("avgabs/rms/stddev/avg");
  ASSERT_NE(statistics, std::string::npos) << r.err;
  const size_t after = r.err.find('\n', statistics) + 1;
  EXPECT_EQ(r.err.substr(after, expected_lines.size()), expected_lines) << r.err;
}

// Without the report options nothing changes; with them (and no "-asprs")
// the control-point output and every message stay as they were.
TEST_F(AccuracyReportRun, ReportOptionsChangeNoOtherOutput) {
  ASSERT_TRUE(lastest::write_las(dir.file("plane.las"), plane_points(), exact_quantization()));
  dir.write("cp.csv", labelled_file());
  const std::vector<std::string> common = {"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyz", "-v"};
  std::vector<std::string> with_reports = common;
  for (const char* a : {"-report_json", "r.json", "-report_html", "r.html", "-cp_vegetated", "forest", "-cp_rmse",
                        "0.01"}) {
    with_reports.push_back(a);
  }
  const ProgramResult plain = run(common);
  const ProgramResult reported = run(with_reports);
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  ASSERT_EQ(reported.exit_code, 0) << reported.err;
  EXPECT_EQ(reported.out, plain.out);
  EXPECT_EQ(without_lines(reported.err, "took "), without_lines(plain.err, "took "));
  // Reading the label column changes neither the output nor a message.
  const ProgramResult labelled =
      run({"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyzl", "-cp_ignore_diff", "1"});
  const ProgramResult skipped = run({"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyz", "-cp_ignore_diff", "1"});
  ASSERT_EQ(labelled.exit_code, 0) << labelled.err;
  EXPECT_EQ(labelled.out, skipped.out);
  EXPECT_EQ(without_lines(labelled.err, "took "), without_lines(skipped.err, "took "));
  // "sxyz" reads no label: no by_label, and every label null.
  const JsonValue json = read_json(dir.file("r.json"));
  EXPECT_FALSE(json.has("by_label"));
  for (const JsonValue& p : json["points"].items) EXPECT_TRUE(p["label"].is_null());
}

// A difference of 0.3280836 is within 10 cm in international feet
// (9.99999 cm) but not in US survey feet (10.00001 cm), and 32.8 cm in
// metres; degrees have no class. The unit word and the tripled step follow
// the input.
TEST_F(AccuracyReportRun, FeetConvertToCentimetresByTheInputsUnit) {
  struct Case {
    const char* name;
    std::vector<LASvlr_key_entry> keys;
    const char* unit;
    double step;
    std::optional<double> accuracy_class;
    const char* asprs_class;  // as "-asprs" prints it
  };
  const Case cases[] = {
      {"metres", {}, "meter", 2, 33.3, "33.3 cm"},
      {"international feet", {{ProjLinearUnitsGeoKey, 0, 1, 9002}}, "feet", 6, 10.0, "10 cm"},
      {"US survey feet", {{ProjLinearUnitsGeoKey, 0, 1, 9003}}, "feet", 6, 15.0, "15 cm"},
      {"degrees", {{GTModelTypeGeoKey, 0, 1, ModelTypeGeographic}}, "feet", 6, std::nullopt,
       "unknown (the unit is no length)"},
  };
  // A flat surface at 0, where the float difference keeps its digits.
  std::vector<Point> flat;
  for (int y = 0; y <= 20; y++) {
    for (int x = 0; x <= 20; x++) flat.push_back({origin_x + x, origin_y + y, 0.0});
  }
  Quantization q = exact_quantization();
  q.scale[2] = 0.001;
  dir.write("cp.txt", format("%.3f ", origin_x + 10.5) + format("%.3f ", origin_y + 10.5) + "-0.3280836\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(lastest::write_las(dir.file("flat.las"), flat, q, c.keys));
    const ProgramResult r =
        run({"-i", "flat.las", "-cp", "cp.txt", "-step", "2", "-report_json", "r.json", "-asprs"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const JsonValue json = read_json(dir.file("r.json"));
    EXPECT_EQ(json["unit"].text, c.unit);
    EXPECT_EQ(json["step"].number, c.step);
    EXPECT_EQ(json["asprs2023"]["product_rmse_z"].number, static_cast<double>(0.3280836f));
    const JsonValue& accuracy_class = json["asprs2023"]["accuracy_class_cm"];
    if (c.accuracy_class) {
      EXPECT_EQ(accuracy_class.number, *c.accuracy_class);
    } else {
      EXPECT_TRUE(accuracy_class.is_null());
    }
    EXPECT_NE(r.err.find(std::string("ASPRS 2023: product RMSEz ") + format("%g", 0.3280836f) + " " + c.unit +
                         " with checkpoint RMSEz 0 " + c.unit + ": accuracy class " + c.asprs_class + ".\n"),
              std::string::npos)
        << r.err;
  }
}

// 29 non-vegetated checkpoints are too few, 30 enough; one used control
// point has no standard deviation and no skew.
TEST_F(AccuracyReportRun, CheckpointCountsAndSinglePoint) {
  ASSERT_TRUE(lastest::write_las(dir.file("plane.las"), plane_points(), exact_quantization()));
  struct Case {
    int count;
    bool enough;
  };
  for (const Case& c : {Case{1, false}, Case{29, false}, Case{30, true}}) {
    SCOPED_TRACE(c.count);
    std::string text;
    for (int i = 0; i < c.count; i++) {
      text += cp_line("P", "open", 6.5 + (i % 6) * 6, 6.5 + (i / 6) * 5, 0.125 * (i % 3));
    }
    dir.write("cp.csv", text);
    const ProgramResult r =
        run({"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyzl", "-report_json", "r.json", "-asprs"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const JsonValue json = read_json(dir.file("r.json"));
    EXPECT_EQ(json["counts"]["used"].number, c.count);
    EXPECT_EQ(r.err.find("WARNING: ASPRS 2023 asks for at least 30 non-vegetated checkpoints, not " +
                         std::to_string(c.count) + ".\n") == std::string::npos,
              c.enough)
        << r.err;
    EXPECT_EQ(json["asprs2023"]["enough_checkpoints"].flag, c.enough);
    const JsonValue& s = json["statistics"];
    EXPECT_EQ(s["stddev"].is_null(), c.count == 1);
    EXPECT_EQ(s["skew"].is_null(), c.count == 1);
    EXPECT_FALSE(s["rms"].is_null());
  }
}

// No LiDAR point near any control point: the report is still written, with
// every point not covered and no statistics.
TEST_F(AccuracyReportRun, NoCoverageStillReports) {
  ASSERT_TRUE(lastest::write_las(dir.file("plane.las"), plane_points(), exact_quantization()));
  dir.write("cp.csv", "name,x,y,z,cover\n" + cp_line("F1", "open", -500, -500, 0) + cp_line("F2", "", 900, 40, 0));
  const ProgramResult r = run(
      {"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyzl", "-report_json", "r.json", "-report_html", "r.html",
       "-asprs"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("ASPRS 2023: no checkpoint used.\n"), std::string::npos) << r.err;
  const JsonValue json = read_json(dir.file("r.json"));
  EXPECT_EQ(json["counts"]["not_covered"].number, 2);
  EXPECT_EQ(json["counts"]["control_points"].number, 2);
  for (const char* name : {"avgabs", "rms", "stddev", "avg", "skew", "min", "max", "median", "p95_abs"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(json["statistics"].has(name));
    EXPECT_TRUE(json["statistics"][name].is_null());
  }
  EXPECT_TRUE(json["asprs2023"]["rmse_z"].is_null());
  ASSERT_EQ(json["points"].items.size(), 2u);
  EXPECT_EQ(json["points"].items[0]["line"].number, 2);
  EXPECT_EQ(json["points"].items[1]["status"].text, "not_covered");
  EXPECT_TRUE(json["points"].items[1]["label"].is_null());
  const std::string page = lastest::read_file(dir.file("r.html"));
  EXPECT_EQ(count_of(page, "class=\"mark not_covered\""), 2u);
  EXPECT_NE(page.find("No control point was used."), std::string::npos);
}

// Labels are whatever the file holds: quotes, backslashes, bytes beyond
// ASCII and bytes that are no UTF-8 all come out as a JSON string.
TEST_F(AccuracyReportRun, LabelsOfAnyBytesStayValidJson) {
  ASSERT_TRUE(lastest::write_las(dir.file("plane.las"), plane_points(), exact_quantization()));
  dir.write("cp.csv", cp_line("A", "say\"hi\"\\", 5.5, 5.5, 0.5) + cp_line("B", "Wald\xC3\xA4", 10.5, 5.5, 0.5) +
                          cp_line("C", "bad\xFF\xC3", 15.5, 5.5, 0.5));
  const ProgramResult r = run({"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyzl", "-report_json", "r.json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const JsonValue json = read_json(dir.file("r.json"));
  const std::vector<JsonValue>& points = json["points"].items;
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0]["label"].text, "say\"hi\"\\");
  EXPECT_EQ(points[1]["label"].text, "Wald\xC3\xA4");
  EXPECT_EQ(points[2]["label"].text, "bad\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_TRUE(json["by_label"].has("Wald\xC3\xA4"));
}

TEST_F(AccuracyReportRun, OptionErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"-report_json"}, "ERROR: '-report_json' needs 1 argument: <report file name>\n"},
      {{"-report_html"}, "ERROR: '-report_html' needs 1 argument: <report file name>\n"},
      {{"-cp_vegetated"}, "ERROR: '-cp_vegetated' needs 1 argument: <label>[,<label>...]\n"},
      {{"-cp_rmse"}, "ERROR: '-cp_rmse' needs 1 argument: <checkpoint rmse>\n"},
      {{"-cp_rmse", "-0.1"}, "ERROR: '-cp_rmse' needs 1 argument: <checkpoint rmse> but '-0.1' is no number of 0 or more\n"},
      {{"-cp_rmse", "0.1m"}, "ERROR: '-cp_rmse' needs 1 argument: <checkpoint rmse> but '0.1m' is no number of 0 or more\n"},
      {{"-cp_rmse", "inf"}, "ERROR: '-cp_rmse' needs 1 argument: <checkpoint rmse> but 'inf' is no number of 0 or more\n"},
      {{"-cp_rmse", "nan"}, "ERROR: '-cp_rmse' needs 1 argument: <checkpoint rmse> but 'nan' is no number of 0 or more\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    const ProgramResult r = run(c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.err);
  }
}

// A report may not replace an input or share a file with another output;
// the run is refused before anything is written.
TEST_F(AccuracyReportRun, OutputNamesARunRefuses) {
  ASSERT_TRUE(lastest::write_las(dir.file("plane.las"), plane_points(), exact_quantization()));
  dir.write("cp.csv", cp_line("A", "open", 5.5, 5.5, 0.5));
  const std::vector<std::string> common = {"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyzl"};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"over an input", {"-report_json", "plane.las"}, "ERROR: 'plane.las' would overwrite the input 'plane.las'\n"},
      {"over the control points", {"-report_html", "./cp.csv"}, "ERROR: './cp.csv' would overwrite the input 'cp.csv'\n"},
      {"with the control-point output",
       {"-cp_out", "same.txt", "-report_json", "same.txt"},
       "ERROR: control point output and '-report_json' would both be written to 'same.txt'\n"},
      {"json and html in one file",
       {"-report_json", "r.out", "-report_html", "./r.out"},
       "ERROR: '-report_json' and '-report_html' would both be written to './r.out'\n"},
      {"with an adjusted file",
       {"-adjust_z", "-o", "adjusted.las", "-report_html", "adjusted.las"},
       "ERROR: report 'adjusted.las' and adjusted 'plane.las' would both be written to 'adjusted.las'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = common;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramResult r = run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(lastest::list_dir(dir.get_path()), (std::vector<std::string>{"cp.csv", "plane.las"}));
  }
}

// A report that cannot be created ends the run with 1 and leaves nothing
// under its name, neither a partial file nor a temporary one.
TEST_F(AccuracyReportRun, ReportThatCannotBeWrittenFailsTheRun) {
  ASSERT_TRUE(lastest::write_las(dir.file("plane.las"), plane_points(), exact_quantization()));
  dir.write("cp.csv", cp_line("A", "open", 5.5, 5.5, 0.5));
  ProgramResult r = run({"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyz", "-report_json", "missing/r.json"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("ERROR: could not create report 'missing/r.json'\n"), std::string::npos) << r.err;
  // A full disk (files of at most 600 bytes: the messages fit, the report
  // does not): the file stays under its temporary name until complete, and
  // is removed when a write fails.
  r = run_program({"-i", "plane.las", "-cp", "cp.csv", "-parse", "sxyz", "-report_json", "r.json"}, "",
                  dir.get_path(), 120, "", 600);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("ERROR: could not write report 'r.json'\n"), std::string::npos) << r.err;
  EXPECT_EQ(lastest::list_dir(dir.get_path()), (std::vector<std::string>{"cp.csv", "plane.las"}));
}

TEST(JsonWriter, StringsAreEscapedAndStayUtf8) {
  struct Case {
    const char* name;
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {"plain", "open", "\"open\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line end and tab", "a\r\n\tb", "\"a\\r\\n\\tb\""},
      {"other control bytes", std::string("a\x01\x1f\x7f", 4), "\"a\\u0001\\u001f\\u007f\""},
      {"zero byte", std::string("a\0b", 3), "\"a\\u0000b\""},
      {"two-byte character", "\xC3\xA4", "\"\xC3\xA4\""},
      {"four-byte character", "\xF0\x9F\x8C\xB2", "\"\xF0\x9F\x8C\xB2\""},
      {"lone continuation byte", "\x80", "\"\xEF\xBF\xBD\""},
      {"cut sequence at the end", "a\xE2\x82", "\"a\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"overlong form", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json_quoted(c.text), c.quoted);
  }
}

// Numbers read back to the very double written; what is no finite number
// is null.
TEST(JsonWriter, NumbersRoundTripAndNonFiniteIsNull) {
  const double values[] = {0.0, -0.0, 0.1, 1.0 / 3.0, 431035.673, 5162060.045, 1e-300, -1.7976931348623157e308,
                           static_cast<double>(0.0236665f)};
  JsonWriter json;
  json.begin_array(true);
  for (double v : values) json.number(v);
  json.number(NAN);
  json.number(INFINITY);
  json.number(std::optional<double>());
  json.integer(-9007199254740993);
  json.boolean(true);
  json.end_array();
  JsonValue read;
  ASSERT_TRUE(JsonReader::read(json.get_text(), &read)) << json.get_text();
  ASSERT_EQ(read.items.size(), std::size(values) + 5);
  for (size_t i = 0; i < std::size(values); i++) EXPECT_EQ(read.items[i].number, values[i]);
  for (size_t i = std::size(values); i < std::size(values) + 3; i++) EXPECT_TRUE(read.items[i].is_null());
  EXPECT_NE(json.get_text().find("-9007199254740993"), std::string::npos);
  EXPECT_TRUE(read.items.back().flag);
  EXPECT_EQ(json.get_text().back(), '\n');
}

TEST(JsonWriter, NestedContainersAreWellFormed) {
  JsonWriter json;
  json.begin_object();
  json.key("empty");
  json.begin_object();
  json.end_object();
  json.key("list");
  json.begin_array();
  json.begin_object(true);
  json.key("a");
  json.begin_array();
  json.end_array();
  json.end_object();
  json.string("x");
  json.end_array();
  json.end_object();
  JsonValue read;
  ASSERT_TRUE(JsonReader::read(json.get_text(), &read)) << json.get_text();
  EXPECT_TRUE(read["empty"].members.empty());
  ASSERT_EQ(read["list"].items.size(), 2u);
  EXPECT_TRUE(read["list"].items[0].has("a"));
  EXPECT_EQ(read["list"].items[1].text, "x");
  // A one-line object stays on one line.
  EXPECT_NE(json.get_text().find("{\"a\": []}"), std::string::npos) << json.get_text();
}

}  // namespace
