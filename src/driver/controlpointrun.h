// The control-point QA run from the control-point file to the error
// statistics: control points mark grid A, nearby LiDAR points are kept and
// mark grid B, the kept points are triangulated, and the TIN is sampled at
// every covered control point.
#ifndef TIECHECK_DRIVER_CONTROLPOINTRUN_H
#define TIECHECK_DRIVER_CONTROLPOINTRUN_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/accuracyfigures.h"
#include "driver/controlpointfile.h"
#include "driver/convexhull.h"
#include "driver/elevationreport.h"
#include "driver/pointsource.h"
#include "driver/runsettings.h"
#include "driver/stepresult.h"

class LASraster;
class CoarseCells;
class MarkedCells;
struct ControlPoint;

// One run over one point source. The steps are called in the order they are
// declared (run() does that); each answers whether the run goes on, or the
// exit code it ends with after the step's message. The source is borrowed;
// the run closes it after reading its points.
class ControlPointRun {
 public:
  // point_buffer starts with room for at most this many points and grows by
  // as many when full.
  static constexpr uint32_t point_buffer_growth = 1000000;
  // Most points the run keeps: the TIN needs two triangles a point, counted
  // in a signed 32-bit int.
  static constexpr uint32_t max_kept_points = 0x3FFFFFFF;

  // output_directory: where "-cp_out" names are put (null: none).
  ControlPointRun(const RunSettings& settings, PointSource* source, const char* output_directory = nullptr);
  ControlPointRun(const ControlPointRun&) = delete;
  ControlPointRun& operator=(const ControlPointRun&) = delete;
  ~ControlPointRun();

  // All steps below in order; the exit code. When an input could not be read
  // completely the run goes on to the report, but ends with exit code 1 after
  // one last line for each such input: "ERROR: input '%s' could not be read
  // completely: %lld of %lld points read\n".
  int run();

  // Takes the source header's minimum x and y as the origin of every
  // relative coordinate and cell index, and triples the step when the
  // source's unit is not the metre. Verbose: which distance is collected.
  void take_origin();

  // Reads the control points, fixes the output separator and marks the nine
  // cells around each in grid A. Ends when the file cannot be opened or holds
  // no control point.
  StepResult read_control_points();

  // Reads every point of the source and keeps those in marked cells of grid
  // A in point_buffer, marking their cells in grid B. Closes the source and
  // discards grid A. Takes note of the inputs the source could not read
  // completely.
  StepResult collect_points();

  // With no point kept: the no-coverage end (every control point is written
  // as not covered; exit code 0, has_ended_without_coverage()). Otherwise
  // shrinks point_buffer to the kept points and triangulates them.
  StepResult build_tin();

  // Samples the TIN at every control point, writes the control-point output,
  // discards grid B, frees point_buffer and prints the summary and the
  // statistics. This step and the no-coverage end leave no control-point
  // output file unless every line reached it; exit code 1 after the
  // message of CpOutput::close() when one did not.
  StepResult sample_control_points();

  // With "-adjust_z" and at least one used control point: adjust_z_pass,
  // unless an input could not be read completely: then nothing is adjusted
  // by an average of what was read ("ERROR: no input adjusted in z: not
  // every input could be read completely\n") and the run goes on to its
  // end.
  StepResult adjust_z();

  // Frees the differences; ends with exit code 1 when the counts of the two
  // control-point passes disagree.
  StepResult check_consistency();

  // The z adjustment of the inputs by the average error, a step like the
  // others. Unset: nothing is adjusted.
  std::function<StepResult(const ControlPointRun& run)> adjust_z_pass;

  // The accuracy report, written after the statistics (and by the
  // no-coverage end), a step like the others. Unset: no report. With it,
  // the sampling pass keeps a record of every control point and the hull of
  // the kept points.
  std::function<StepResult(const ControlPointRun& run)> report_pass;

  // Whether the end with this exit code waits for ENTER: after an error only
  // in console mode, never after the no-coverage end, else with "-wait" or
  // in console mode.
  bool waits_at_end(int exit_code) const;

  // The first pass tests every point's cell straight from the raw records a
  // source has at hand, asking grid A through a bitmap of the marked cells.
  // With this switch (for tests that compare the two) it reads every point
  // through read_point() and asks grid A itself, as the run was first
  // written; both keep the same points in the same order.
  void set_plain_first_pass(bool plain) { plain_first_pass = plain; }
  bool has_ended_without_coverage() const { return ended_without_coverage; }

  // The settings in effect: step tripled for feet, separator detected.
  const RunSettings& get_settings() const { return settings; }
  bool is_in_feet() const { return in_feet; }
  double get_origin_x() const { return origin_x; }
  double get_origin_y() const { return origin_y; }
  int control_point_total() const { return total; }
  // Kept points, three floats each (x, y relative to the origin, z).
  uint32_t kept_points() const { return kept; }
  const float* get_point_buffer() const { return point_buffer; }
  const ElevationReport* get_report() const { return report.get(); }
  // With report_pass: every control-point line of the sampling pass, and
  // the convex hull of the kept points in the inputs' coordinates.
  const std::vector<ControlPointRecord>& get_records() const { return records; }
  const std::vector<HullPoint>& get_kept_hull() const { return kept_hull; }
  // The inputs the collection pass could not read completely.
  const std::vector<IncompleteInput>& get_incomplete_inputs() const { return incomplete_inputs; }

 private:
  // The first pass, plain or lean (see set_plain_first_pass); false after
  // the message when a kept point finds no room. is_marked answers for a
  // cell whether grid A has it.
  [[nodiscard]] bool collect_plain();
  // Whether an input with this bounding box can hold a point of a marked
  // cell; true where the box cannot tell.
  bool box_reaches_marked_cell(double min_x, double min_y, double max_x, double max_y) const;
  // Rectangles around the marked cells in the inputs' coordinates, wide
  // enough to hold every point the first pass finds in them.
  std::vector<PointSource::Rectangle> marked_rectangles() const;
  // With coarse, records it turns away are dropped without the exact test.
  template <typename IsMarked>
  [[nodiscard]] bool collect_lean(const IsMarked& is_marked, const CoarseCells* coarse);
  [[nodiscard]] bool keep_point(float x, float y, float z);
  StepResult end_without_coverage();
  void free_point_buffer();
  // Keeps the record of a control point for the report; false after the
  // message when there is no memory for it.
  [[nodiscard]] bool record(int64_t line, const ControlPoint& cp, PointStatus status, float lidar_z = 0.0f,
                            float difference = 0.0f);

  RunSettings settings;
  PointSource* source;
  std::string output_directory;
  bool have_output_directory;

  double origin_x = 0.0;
  double origin_y = 0.0;
  bool in_feet = false;
  int total = 0;
  // Read by the first pass and again by the sampling pass (or the
  // no-coverage end); it keeps a file that can be read only once in memory.
  ControlPointFile cp_file;

  std::unique_ptr<LASraster> grid_a;
  // The cells of grid A, for the lean first pass.
  std::unique_ptr<MarkedCells> marked;
  bool plain_first_pass = false;
  std::unique_ptr<LASraster> grid_b;
  float* point_buffer = nullptr;
  uint32_t kept = 0;
  uint32_t capacity = 0;

  std::unique_ptr<ElevationReport> report;
  bool ended_without_coverage = false;
  std::vector<IncompleteInput> incomplete_inputs;
  std::vector<ControlPointRecord> records;
  std::vector<HullPoint> kept_hull;
};

#endif
