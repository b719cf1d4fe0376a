/*
 * Runs the control-point check in a fixed chain of steps: control points mark grid A (and the set
 * of marked cells), LiDAR points in marked cells are copied into point_buffer and mark grid B, the
 * kept points are triangulated, and a second read of the control-point file samples the TIN at
 * each point. The steps hand state on through members: the origin and the step from take_origin
 * feed every cell computation, grid A and the marked cells live only through the first pass, and
 * grid B and point_buffer live until sampling is done. The control-point file is opened twice, so
 * a stream that can be read only once is held in memory by ControlPointFile. Each step returns a
 * StepResult; the first that does not go on ends the chain.
 */
#include "driver/controlpointrun.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "driver/controlpoint.h"
#include "driver/controlpointfile.h"
#include "driver/cpoutput.h"
#include "driver/gridcell.h"
#include "driver/lasraster.h"
#include "driver/markedcells.h"
#include "driver/runclock.h"
#include "driver/tinsampler.h"
#include "geo/projectionconverter.h"
#include "tin/tin.h"

namespace {

// Bytes of one kept point: x and y relative to the origin, then z, each a float.
constexpr size_t point_bytes = 3 * sizeof(float);

// An empty name passes null to CpOutput::open.
const char* name_or_null(const std::string& name) { return name.empty() ? nullptr : name.c_str(); }

}  // namespace

ControlPointRun::ControlPointRun(const RunSettings& settings, PointSource* source, const char* output_directory)
    : settings(settings),
      source(source),
      output_directory(output_directory != nullptr ? output_directory : ""),
      have_output_directory(output_directory != nullptr) {}

ControlPointRun::~ControlPointRun() { free_point_buffer(); }

int ControlPointRun::run() {
  // Must come first: the origin and the step it may triple are used by every later cell
  // computation.
  take_origin();
  StepResult step = read_control_points();
  if (step.goes_on()) step = collect_points();
  if (step.goes_on()) step = build_tin();
  if (step.goes_on()) step = sample_control_points();
  // The report runs only when a report_pass has been set.
  if (step.goes_on() && report_pass) step = report_pass(*this);
  if (step.goes_on()) step = adjust_z();
  if (step.goes_on()) step = check_consistency();
  const int code = step.goes_on() ? 0 : step.get_exit_code();
  // Last, so that a script's last line says what is missing from the
  // report, whatever else ended the run.
  for (const IncompleteInput& input : incomplete_inputs) {
    std::fprintf(stderr, "ERROR: input '%s' could not be read completely: %" PRId64 " of %" PRId64 " points read\n",
                 input.file_name.c_str(), input.points_read, input.points_announced);
  }
  // A successful run with incomplete inputs still ends with 1; a nonzero code from a step is kept
  // as it is.
  return code == 0 && !incomplete_inputs.empty() ? 1 : code;
}

void ControlPointRun::take_origin() {
  origin_x = source->header.min_x;
  origin_y = source->header.min_y;
  // Any horizontal unit other than the metre is handled as feet.
  in_feet = source->header.horizontal_unit_code != ProjectionConverter::unit_meter;
  if (in_feet) {
    // For example, a step of 2 becomes 6 in feet.
    settings.step *= 3;
    if (settings.verbose) {
      std::fprintf(stderr, "collecting all points within %g feet of control points.\n", settings.step);
    }
  } else if (settings.verbose) {
    std::fprintf(stderr, "collecting all points within %g meters of control points.\n", settings.step);
  }
}

StepResult ControlPointRun::read_control_points() {
  const char* name = settings.cp_file_name.c_str();
  if (!cp_file.open(name)) {
    std::fprintf(stderr, "ERROR: could not open '%s'\n", name);
    return 1;
  }
  grid_a = std::make_unique<LASraster>();
  if (!grid_a->set_cell_type("occupancy")) return 1;
  marked = std::make_unique<MarkedCells>();
  cp_file.skip_lines(settings.skip);
  total = 0;
  while (const char* line = cp_file.read_line()) {
    ControlPoint cp;
    // Lines that do not parse are neither counted nor marked, so total counts only accepted
    // points.
    if (!parse_control_point(settings.cp_parse_string.c_str(), line, &cp)) continue;
    // Checked before counting, so total never passes max_control_points; the point that would pass
    // it ends the run.
    if (total == max_control_points) {
      std::fprintf(stderr, "ERROR: more than %d control points in '%s'\n", max_control_points, name);
      return 1;
    }
    // Only the first accepted line decides the separator of every output line.
    if (total == 0) settings.separator = find_output_separator(line);
    GridCell cells[9];
    // The cell of the control point and its eight neighbours are marked in grid A and in the
    // marked set alike.
    neighbourhood(control_point_cell(cp.x, cp.y, origin_x, origin_y, settings.step), cells);
    for (const GridCell& cell : cells) {
      if (!grid_a->add(cell.col, cell.row)) return 1;
      marked->add(cell);
    }
    ++total;
  }
  cp_file.close();
  if (total == 0) {
    std::fprintf(stderr, "ERROR: did not find any control points in '%s'\n", name);
    return 1;
  }
  if (settings.verbose) {
    std::fprintf(stderr, "found %d control points with parse string '%s'.\n", total,
                 settings.cp_parse_string.c_str());
  }
  return StepResult::go_on();
}

StepResult ControlPointRun::collect_points() {
  const PointSourceHeader& header = source->header;
  const int64_t announced = header.number_of_point_records;
  // The announced count, capped at one growth step: 250000 announced gives room for 250000, five
  // million gives room for one million; zero or a negative count allocates nothing here, and
  // keep_point's realloc of the null buffer makes the first room.
  capacity = announced <= 0 ? 0u
              : announced < point_buffer_growth ? static_cast<uint32_t>(announced)
                                                : point_buffer_growth;
  kept = 0;
  if (capacity > 0) {
    point_buffer = static_cast<float*>(std::malloc(point_bytes * capacity));
    if (point_buffer == nullptr) {
      std::fprintf(stderr, "ERROR: cannot alloc point_buffer for %u points.\n", capacity);
      capacity = 0;
      return 1;
    }
  }
  grid_b = std::make_unique<LASraster>();
  if (!grid_b->set_cell_type("occupancy")) return 1;

  bool collected;
  // The plain pass reads every point through read_point; the lean pass tests raw records first.
  if (plain_first_pass) {
    collected = collect_plain();
  } else {
    if (marked) {
      // Inputs whose bounding box cannot reach a marked cell are left out.
      source->select_inputs([this](double min_x, double min_y, double max_x, double max_y) {
        return box_reaches_marked_cell(min_x, min_y, max_x, max_y);
      });
      // Rectangles are handed to the source only when MarkedCells reports itself complete.
      if (marked->is_complete()) source->select_rectangles(marked_rectangles());
    }
    // Records turned away by the coarse test lie in no marked cell; the
    // others take the exact test.
    CoarseCells coarse;
    const PointSourceHeader& h = source->header;
    // Without the marked set, or when the coarse cells cannot be built, every record takes the
    // exact test.
    const CoarseCells* coarse_test =
        marked && coarse.build(*marked, {h.x_scale_factor, h.x_offset, origin_x},
                               {h.y_scale_factor, h.y_offset, origin_y}, settings.step)
            ? &coarse
            : nullptr;
    // When the marked set cannot be built, grid A itself answers the same question.
    if (marked && marked->build()) {
      collected = collect_lean([this](GridCell cell) { return marked->contains(cell); }, coarse_test);
    } else {
      collected = collect_lean([this](GridCell cell) { return grid_a->read(cell.col, cell.row); }, coarse_test);
    }
    // Both selections are cleared so the source is not left filtered after this pass.
    source->select_inputs(nullptr);
    source->select_rectangles({});
  }
  // Released on success and failure alike; grid A is released only when the pass succeeded.
  marked.reset();
  if (!collected) return 1;
  // Copied before the source is closed.
  incomplete_inputs = source->incomplete_inputs;
  source->close();
  grid_a.reset();
  return StepResult::go_on();
}

bool ControlPointRun::box_reaches_marked_cell(double min_x, double min_y, double max_x, double max_y) const {
  const double step = settings.step;
  const double scale = std::max(source->header.x_scale_factor, source->header.y_scale_factor);
  // Gives the inclusive range of cells the interval lo..hi can touch. For example, with step 2,
  // origin 0, lo 10, hi 20 and scale 0.01, the margin is about 2.01, so a = floor(7.99 / 2) - 1 =
  // 2 and b = floor(22.01 / 2) + 1 = 12: cells 2 to 12.
  const auto cells = [step, scale](double lo, double hi, double origin, int64_t* first, int64_t* last) {
    // A point may lie a little off the box its header gives: half a scale
    // factor when converted into another quantization, and the rounding of
    // its relative coordinate to a float. One step and one scale factor
    // more on each side, and one more cell, cover both.
    const double rounding = (std::fabs(lo - origin) + std::fabs(hi - origin)) * 0x1p-20;
    const double margin = step + std::fabs(scale) + rounding;
    const double a = std::floor((lo - origin - margin) / step) - 1;
    const double b = std::floor((hi - origin + margin) / step) + 1;
    // A reversed interval, or any NaN in the header values, fails here.
    if (!(a <= b)) return false;  // also NaN
    *first = a < -2147483648.0 ? INT64_C(-2147483648) : static_cast<int64_t>(std::min(a, 2147483647.0));
    *last = b > 2147483647.0 ? INT64_C(2147483647) : static_cast<int64_t>(std::max(b, -2147483648.0));
    return true;
  };
  int64_t col_lo = 0, col_hi = 0, row_lo = 0, row_hi = 0;
  // A box that is no box (a damaged header) cannot tell: read the input.
  if (!cells(min_x, max_x, origin_x, &col_lo, &col_hi)) return true;
  if (!cells(min_y, max_y, origin_y, &row_lo, &row_hi)) return true;
  return marked->any_in(col_lo, row_lo, col_hi, row_hi);
}

std::vector<PointSource::Rectangle> ControlPointRun::marked_rectangles() const {
  std::vector<PointSource::Rectangle> rectangles;
  const double step = settings.step;
  const double scale = std::max(source->header.x_scale_factor, source->header.y_scale_factor);
  for (const GridCell& cell : marked->get_cells()) {
    // The column is read as a signed 32-bit index; with step 2, column 5 begins at x = 10 from the
    // origin.
    const double x = static_cast<int32_t>(cell.col) * step;
    const double y = static_cast<int32_t>(cell.row) * step;
    // Half a step, a scale factor and the float rounding of the relative
    // coordinates around the cell: what a point of the cell may lie off it.
    const double margin = 0.5 * step + std::fabs(scale) + (std::fabs(x) + std::fabs(y) + step) * 0x1p-20;
    // In the inputs' coordinates: the cell from origin + x to origin + x + step, widened by the
    // margin on every side.
    rectangles.push_back({origin_x + x - margin, origin_y + y - margin, origin_x + x + step + margin,
                          origin_y + y + step + margin});
  }
  return rectangles;
}

bool ControlPointRun::collect_plain() {
  const PointSourceHeader& header = source->header;
  const float step = settings.step;
  while (source->read_point()) {
    const PointSourcePoint& point = source->point;
    const float x = relative_coordinate(point.X, header.x_scale_factor, header.x_offset, origin_x);
    const float y = relative_coordinate(point.Y, header.y_scale_factor, header.y_offset, origin_y);
    // z is absolute, not relative to the origin.
    const float z = absolute_coordinate(point.Z, header.z_scale_factor, header.z_offset);
    // A coordinate beyond single precision has no place in the TIN.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) continue;
    const GridCell cell = lidar_point_cell(x, y, step);
    // A point in no marked cell of grid A is dropped; kept points keep the order in which they are
    // read.
    if (!grid_a->read(cell.col, cell.row)) continue;
    if (!keep_point(x, y, z)) return false;
    // Grid B marks only cells that received a point, which the sampler is given later.
    if (!grid_b->add(cell.col, cell.row)) return false;
  }
  return true;
}

template <typename IsMarked>
bool ControlPointRun::collect_lean(const IsMarked& is_marked, const CoarseCells* coarse) {
  const PointSourceHeader& header = source->header;
  const double x_scale = header.x_scale_factor;
  const double y_scale = header.y_scale_factor;
  const double x_offset = header.x_offset;
  const double y_offset = header.y_offset;
  const double ox = origin_x;
  const double oy = origin_y;
  const float step = settings.step;
  // The plain pass's tests in the order that costs least: z only for points
  // in marked cells. A point passes all of them or it is dropped, so the
  // order changes nothing.
  const auto take = [&](float x, float y, int32_t Z) {
    if (!std::isfinite(x) || !std::isfinite(y)) return true;
    const GridCell cell = lidar_point_cell(x, y, step);
    if (!is_marked(cell)) return true;
    const float z = absolute_coordinate(Z, header.z_scale_factor, header.z_offset);
    if (!std::isfinite(z)) return true;
    return keep_point(x, y, z) && grid_b->add(cell.col, cell.row);
  };
  while (true) {
    const uint8_t* records = nullptr;
    uint32_t record_length = 0;
    // A batch of raw records; each begins with X, Y and Z as 32-bit integers, copied out with
    // memcpy.
    const uint32_t count = source->peek_records(&records, &record_length);
    if (count > 0) {
      const auto exact = [&](const uint8_t* record) {
        int32_t xyz[3];
        std::memcpy(xyz, record, sizeof(xyz));
        const float x = relative_coordinate(xyz[0], x_scale, x_offset, ox);
        const float y = relative_coordinate(xyz[1], y_scale, y_offset, oy);
        return take(x, y, xyz[2]);
      };
      if (coarse != nullptr) {
        const CoarseCells::Test test = coarse->test();
        const uint8_t* const end = records + static_cast<size_t>(count) * record_length;
        // next returns the first record the coarse test cannot turn away, or end when none is
        // left.
        while ((records = test.next(records, end, record_length)) != end) {
          if (!exact(records)) return false;
          records += record_length;
        }
      } else {
        for (uint32_t i = 0; i < count; ++i, records += record_length) {
          if (!exact(records)) return false;
        }
      }
      // Consumes the whole batch, so none of its records is read again through read_point.
      source->skip_records(count);
      continue;
    }
    // When no batch is at hand, one point is read the ordinary way; the end of the source ends the
    // pass successfully.
    if (!source->read_point()) return true;
    const PointSourcePoint& point = source->point;
    if (!take(relative_coordinate(point.X, x_scale, x_offset, ox), relative_coordinate(point.Y, y_scale, y_offset, oy),
              point.Z)) {
      return false;
    }
  }
}

bool ControlPointRun::keep_point(float x, float y, float z) {
  if (kept == capacity) {
    // Grows by one step at a time: from capacity 0 the first kept point makes room for 1000000.
    const uint64_t grown = static_cast<uint64_t>(capacity) + point_buffer_growth;
    // Refused once capacity plus a whole growth step would pass max_kept_points, even where fewer
    // points would still fit.
    if (grown > max_kept_points) {
      std::fprintf(stderr, "ERROR: cannot realloc point_buffer for %u points.\n", static_cast<unsigned>(grown));
      return false;
    }
    void* moved = std::realloc(point_buffer, point_bytes * grown);
    if (moved == nullptr) {
      std::fprintf(stderr, "ERROR: cannot realloc point_buffer for %u points.\n", static_cast<unsigned>(grown));
      return false;
    }
    point_buffer = static_cast<float*>(moved);
    capacity = static_cast<uint32_t>(grown);
  }
  // Widened to size_t before the multiplication by three.
  float* slot = point_buffer + 3 * static_cast<size_t>(kept);
  slot[0] = x;
  slot[1] = y;
  slot[2] = z;
  ++kept;
  return true;
}

void ControlPointRun::free_point_buffer() {
  std::free(point_buffer);
  point_buffer = nullptr;
  kept = 0;
  capacity = 0;
}

StepResult ControlPointRun::build_tin() {
  if (kept == 0) return end_without_coverage();
  // Shrinks to the exact count, so capacity equals kept from here on.
  if (kept < capacity) {
    void* shrunk = std::realloc(point_buffer, point_bytes * kept);
    if (shrunk == nullptr) {
      std::fprintf(stderr, "ERROR: cannot realloc point_buffer for %u points.\n", kept);
      return 1;
    }
    point_buffer = static_cast<float*>(shrunk);
    capacity = kept;
  }
  if (settings.verbose) std::fprintf(stderr, "collected %d relevant LIDAR points.\n", static_cast<int>(kept));
  if (!tin_init(static_cast<int>(kept), false)) {
    std::fprintf(stderr, "ERROR: cannot alloc enough TIN triangles to triangulate %u points.\n", kept);
    return 1;
  }
  // Each point is passed as a pointer to its three floats in point_buffer.
  for (uint32_t i = 0; i < kept; ++i) tin_add(point_buffer + 3 * static_cast<size_t>(i));
  if (!tin_finish()) {
    std::fprintf(stderr, "ERROR: the %u points of '%s' form degenerate TIN. maybe re-run with '-step 10'\n", kept,
                 source->get_file_name());
    return 1;
  }
  if (settings.verbose) std::fprintf(stderr, "created TIN for control measurements.\n");
  return StepResult::go_on();
}

// With no kept point the control-point file is read again and every parsed line is written as not
// covered; lines that do not parse are passed over without output, unlike in the sampling pass.
StepResult ControlPointRun::end_without_coverage() {
  std::fprintf(stderr, "WARNING: none of %" PRId64 " points cover any control point. all filtered or too far.\n",
               source->header.number_of_point_records);
  grid_b.reset();
  free_point_buffer();
  const char* name = settings.cp_file_name.c_str();
  if (!cp_file.open(name)) {
    std::fprintf(stderr, "ERROR: could not re-open '%s'\n", name);
    return 1;
  }
  report = std::make_unique<ElevationReport>(settings.ignore_above, settings.ignore_below, settings.separator,
                                              settings.very_verbose);
  // A run that ends before the output is closed leaves no part of it.
  CpOutput out;
  out.open(name_or_null(settings.cp_out_name), have_output_directory ? output_directory.c_str() : nullptr);
  cp_file.skip_lines(settings.skip);
  int64_t line_number = settings.skip > 0 ? settings.skip : 0;
  while (const char* line = cp_file.read_line()) {
    ++line_number;
    ControlPoint cp;
    if (!parse_control_point(settings.cp_parse_string.c_str(), line, &cp)) continue;
    report->report_not_covered(out.get(), line);
    if (report_pass && !record(line_number, cp, PointStatus::not_covered)) return 1;
  }
  cp_file.close();
  if (!out.close()) return 1;
  if (report_pass) {
    const StepResult reported = report_pass(*this);
    if (!reported.goes_on()) return reported;
  }
  if (settings.verbose) std::fprintf(stderr, "took %g sec.\n", run_seconds());
  ended_without_coverage = true;
  // Zero ends the chain with exit code 0; waits_at_end tells this end apart by
  // ended_without_coverage.
  return 0;
}

StepResult ControlPointRun::sample_control_points() {
  const char* name = settings.cp_file_name.c_str();
  if (!cp_file.open(name)) {
    std::fprintf(stderr, "ERROR: could not re-open '%s'\n", name);
    return 1;
  }
  report = std::make_unique<ElevationReport>(settings.ignore_above, settings.ignore_below, settings.separator,
                                              settings.very_verbose);
  // A run that ends before the output is closed leaves no part of it.
  CpOutput out;
  out.open(name_or_null(settings.cp_out_name), have_output_directory ? output_directory.c_str() : nullptr);
  // Sized by the count of the first pass.
  if (!report->alloc_differences(total)) return 1;
  cp_file.skip_lines(settings.skip);
  TINsampler sampler(grid_b.get(), origin_x, origin_y, source->header.x_scale_factor, settings.step,
                     settings.verbose);
  int64_t line_number = settings.skip > 0 ? settings.skip : 0;
  while (const char* line = cp_file.read_line()) {
    ++line_number;
    ControlPoint cp;
    if (!parse_control_point(settings.cp_parse_string.c_str(), line, &cp)) {
      report->report_unparsed(out.get(), line);
      continue;
    }
    // Only a file that grew between the passes gets here; the consistency
    // check reports it, and the counters stay in range.
    if (report->get_not_covered() + report->get_ignored() + report->get_used() == max_control_points) break;
    float lidar_z = 0.0f;
    float difference = 0.0f;
    switch (sampler.sample(cp, &lidar_z, &difference)) {
      case TINsampler::Result::not_covered:
        report->report_not_covered(out.get(), line);
        if (report_pass && !record(line_number, cp, PointStatus::not_covered)) return 1;
        break;
      case TINsampler::Result::sampled: {
        // Whether report_sampled counted the point as ignored is read from the change in the
        // counter.
        const int ignored_before = report->get_ignored();
        if (!report->report_sampled(out.get(), line, lidar_z, difference)) return 1;
        if (report_pass) {
          const PointStatus status =
              report->get_ignored() > ignored_before ? PointStatus::ignored : PointStatus::used;
          if (!record(line_number, cp, status, lidar_z, difference)) return 1;
        }
        break;
      }
      case TINsampler::Result::failed:
        // The sampler's own failure ends the run with exit code 1.
        return 1;
    }
  }
  cp_file.close();
  if (!out.close()) return 1;
  grid_b.reset();
  report->print_summary();
  if (report_pass) {
    // The hull only decorates the map: without memory for it the map shows
    // the inputs' bounding box alone.
    try {
      // Taken from the relative float coordinates, then shifted by the origin below; it must come
      // before free_point_buffer.
      kept_hull = convex_hull(point_buffer, kept);
    } catch (const std::bad_alloc&) {
      kept_hull.clear();
    }
    for (HullPoint& p : kept_hull) {
      p.x += origin_x;
      p.y += origin_y;
    }
  }
  free_point_buffer();
  report->print_statistics(settings.quiet, in_feet ? "feet" : "meter");
  return StepResult::go_on();
}

bool ControlPointRun::record(int64_t line, const ControlPoint& cp, PointStatus status, float lidar_z,
                             float difference) {
  ControlPointRecord r;
  r.line = line;
  r.label = cp.label;
  r.x = cp.x;
  r.y = cp.y;
  r.z = cp.z;
  r.status = status;
  r.lidar_z = lidar_z;
  r.difference = difference;
  try {
    records.push_back(std::move(r));
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "ERROR: cannot keep the records of %zu control points for the report\n", records.size() + 1);
    return false;
  }
  return true;
}

StepResult ControlPointRun::adjust_z() {
  // Skipped with no report, no used control point or no adjust_z_pass set.
  if (!settings.adjust_z || report == nullptr || report->get_used() == 0 || !adjust_z_pass) return StepResult::go_on();
  if (!incomplete_inputs.empty()) {
    // The average error is of the points that were read: files shifted by it
    // would look adjusted while the run fails.
    std::fprintf(stderr, "ERROR: no input adjusted in z: not every input could be read completely\n");
    // The run goes on; run() ends it with exit code 1 because of the incomplete inputs.
    return StepResult::go_on();
  }
  return adjust_z_pass(*this);
}

StepResult ControlPointRun::check_consistency() {
  report->free_differences();
  if (!report->check_consistency()) return 1;
  return StepResult::go_on();
}

bool ControlPointRun::waits_at_end(int exit_code) const {
  // After an error, only console mode waits.
  if (exit_code != 0) return settings.interactive;
  if (ended_without_coverage) return false;
  return settings.wait || settings.interactive;
}
