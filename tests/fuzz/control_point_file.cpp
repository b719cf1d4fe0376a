// The control-point file read with "-skip" and a parse string, from
// untrusted bytes: the first byte is the skip count (a signed byte; a
// negative count skips nothing), the rest of the first line the parse
// string, and what follows the file.
//
// The reader must hand the file out in pieces of at most 511 bytes, each
// ending after a line feed, where the buffer is full or at the end of the
// file, after dropping as many pieces as asked. A run over the file and a
// small grid of LiDAR points must end with exit code 0 or 1, print a message
// when it ends with 1, and, when it ends with 0, have found one control
// point for every piece after the skipped ones that the parse string
// accepts (its three passes over the file skip alike, or its own check of
// the counts ends it with 1). The accuracy report of the run is well-formed
// JSON with one point for every control point, and a whole HTML page.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/accuracyreport.h"
#include "driver/controlpoint.h"
#include "driver/htmlreport.h"
#include "driver/controlpointfile.h"
#include "driver/controlpointrun.h"
#include "driver/pointsource.h"
#include "driver/runsettings.h"
#include "fuzz/quiet_stderr.h"
#include "fuzz/temp_folder.h"
#include "support/jsonread.h"

namespace {

constexpr size_t max_piece_bytes = ControlPointFile::line_buffer_bytes - 1;

// The pieces the file should come in, as the C strings the reader hands out
// (a piece holding a zero byte reads as ending there).
std::vector<std::string> expected_pieces(const std::string& content) {
  std::vector<std::string> pieces;
  size_t pos = 0;
  while (pos < content.size()) {
    const size_t line_feed = content.find('\n', pos);
    const size_t line_end = line_feed == std::string::npos ? content.size() : line_feed + 1;
    const size_t end = std::min(line_end, pos + max_piece_bytes);
    const std::string piece = content.substr(pos, end - pos);
    pieces.emplace_back(piece.c_str());
    pos = end;
  }
  return pieces;
}

// LiDAR points every 2 units over [0, 40] x [0, 40] on a tilted plane, so
// that control points there are sampled, those near it are not covered and
// those far away are not collected at all.
PointSourceMemory grid_source() {
  PointSourceHeader header;
  std::vector<PointSourcePoint> points;
  for (int y = 0; y <= 4000; y += 200) {
    for (int x = 0; x <= 4000; x += 200) points.push_back({x, y, 10000 + x / 2 + y / 4});
  }
  header.number_of_point_records = static_cast<int64_t>(points.size());
  return PointSourceMemory(header, std::move(points), "grid");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384) return 0;
  const int32_t skip = static_cast<int8_t>(data[0]);
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t line_feed = text.find('\n');
  std::string parse_string = text.substr(0, line_feed);
  parse_string = parse_string.substr(0, std::strlen(parse_string.c_str()));
  if (parse_string.size() > 64) parse_string.resize(64);
  if (parse_string.empty()) parse_string = "xyz";
  const std::string content = line_feed == std::string::npos ? std::string() : text.substr(line_feed + 1);

  const TempFolder folder;
  const std::string cp_name = folder.write("cp.txt", content.data(), content.size());
  const std::vector<std::string> pieces = expected_pieces(content);
  const size_t skipped = std::min(pieces.size(), static_cast<size_t>(std::max(skip, 0)));

  ControlPointFile file;
  if (!file.open(cp_name.c_str())) abort();
  file.skip_lines(skip);
  size_t next = skipped;
  while (const char* line = file.read_line()) {
    if (next == pieces.size() || pieces[next] != line) abort();
    next++;
  }
  if (next != pieces.size()) abort();
  file.close();

  const QuietStderr quiet;
  int accepted = 0;
  for (size_t i = skipped; i < pieces.size(); i++) {
    ControlPoint cp;
    if (parse_control_point(parse_string.c_str(), pieces[i].c_str(), &cp)) accepted++;
  }

  RunSettings settings;
  settings.cp_file_name = cp_name;
  settings.cp_out_name = folder.file("out.txt");
  settings.cp_parse_string = parse_string;
  settings.skip = skip;
  PointSourceMemory source = grid_source();
  ControlPointRun run(settings, &source);
  ReportSettings report_settings;
  report_settings.vegetated_labels = {"forest", "A"};
  report_settings.checkpoint_rmse_z = 0.01;
  run.report_pass = [&report_settings](const ControlPointRun& done) {
    RunDescription description;
    description.inputs = {"grid"};
    description.cm_per_unit = 100.0;
    const AccuracyReport report = make_accuracy_report(done, description, report_settings);
    lastest::JsonValue json;
    if (!lastest::JsonReader::read(report_json(report), &json)) abort();
    if (json["points"].items.size() != static_cast<size_t>(report.control_points)) abort();
    const std::string page = report_html(report);
    if (page.size() < 8 || page.compare(page.size() - 8, 8, "</html>\n") != 0) abort();
    return StepResult::go_on();
  };
  const int code = run.run();
  if (code != 0 && code != 1) abort();
  if (code == 1 && !quiet.printed()) abort();
  if (code == 0 && run.control_point_total() != accepted) abort();
  return 0;
}
