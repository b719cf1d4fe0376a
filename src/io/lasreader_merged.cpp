/*
 * Merges the points of many input files of one kind (LAS, text or another built kind) into one
 * stream with one header. add_file_name collects the names and refuses unreadable files or a
 * second kind. open() then opens every file once to add up counts, join the boxes and compare
 * formats, settles one quantization, and creates a single per-file reader (a rescaling or
 * reoffsetting variant when needed) that is reused for each file in turn. read_point_default calls
 * open_next_file, which passes over files outside the area or refused by the file selector and may
 * read only the index intervals of selected rectangles. Each file's failures are gathered in
 * incomplete_inputs. Files must be added, options set and inside_* called before open() and
 * reading.
 */
#include "io/lasreader_merged.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "compression/qopack.h"
#include "filters/lastransform.h"
#include "io/lasquantizationfit.h"
#include "io/lasreader_kinds.h"
#include "io/lasreader_las.h"
#include "io/lasreader_txt.h"

namespace {

// A file without points: a box that intersects nothing.
constexpr double empty_min = 2e307;
// Min lies above max, so in open_next_file b.min_x > header.max_x holds for any realistic area and
// an empty file is passed over once an area is set.
constexpr double empty_max = -2e307;


}  // namespace

LASreaderMerged::LASreaderMerged() = default;

LASreaderMerged::~LASreaderMerged() {
  // Only a file opened by open_next_file can still be open; current() picks the reader of the
  // merged kind.
  if (reading) current()->close();
  // The reader of the files applied the transform and reports its
  // overflows when it goes; this reader only passed the points on.
  transform = nullptr;
}

// Checks readability with the effective IDs (AT_EACCESS) rather than opening the file, then checks
// its kind. It records the name, an unset listed box and, once IDs are in use, a zero ID, so all
// per-file vectors stay the same length.
bool LASreaderMerged::add_file_name(const char* file_name) {
  if (file_name == nullptr) {
    std::fprintf(stderr, "ERROR: file name pointer is NULL\n");
    return false;
  }
  // Whether it could be opened for reading, without opening it: the
  // populate pass opens it soon.
  if (faccessat(AT_FDCWD, file_name, R_OK, AT_EACCESS) != 0) {
    std::fprintf(stderr, "ERROR: file '%s' cannot be opened\n", file_name);
    return false;
  }
  const LASinputKindInfo& info = input_kind_of(file_name);
  // The first accepted file fixes the kind; every later file must be of the same kind.
  if (!file_names.empty() && info.kind != kind) {
    // The refused file's kind first, the kind already merged second.
    std::fprintf(stderr, "ERROR: cannot mix %s with %s. skipping '%s' ...\n", info.name, input_kind_info(kind).name,
                 file_name);
    return false;
  }
  kind = info.kind;
  text_kind = kind == LASinputKind::txt;
  file_names.emplace_back(file_name);
  // NaN bounds make every comparison in open() false, so a file is not vouched for until
  // set_listed_bounds fills its box.
  listed.push_back({NAN, NAN, NAN, NAN});
  if (have_IDs) file_names_ID.push_back(0);
  return true;
}

void LASreaderMerged::set_listed_bounds(double min_x, double min_y, double max_x, double max_y) {
  // Applies to the file added last; it does nothing before any file is added.
  if (!listed.empty()) listed.back() = {min_x, min_y, max_x, max_y};
}

bool LASreaderMerged::add_file_name(const char* file_name, uint32_t ID) {
  if (!add_file_name(file_name)) return false;
  // The first call with an ID backfills zeros for the files added without one, so file_names_ID
  // lines up with file_names.
  if (!have_IDs) {
    file_names_ID.assign(file_names.size(), 0);
    have_IDs = true;
  }
  file_names_ID.back() = ID;
  return true;
}

const char* LASreaderMerged::get_file_name() const {
  if (file_names.empty()) return nullptr;
  // file_name_current is incremented when a file is taken, so the file being read sits at index
  // file_name_current - 1. Before any file is taken this gives the first name, and the index is
  // clamped to the last one.
  const uint32_t i = file_name_current > 0 ? file_name_current - 1 : 0;
  return file_names[i < file_names.size() ? i : file_names.size() - 1].c_str();
}

void LASreaderMerged::set_scale_factor(const double* scale) {
  // Passing null clears the request. A zero component keeps the merged header's factor for that
  // axis, as the loop in open() shows.
  have_scale_factor = scale != nullptr;
  for (int i = 0; i < 3; i++) scale_factor[i] = scale != nullptr ? scale[i] : 0.0;
}

void LASreaderMerged::set_offset(const double* requested) {
  // Unlike scale factors, no component is exempt: any requested offset that differs replaces the
  // header's offset.
  have_offset = requested != nullptr;
  for (int i = 0; i < 3; i++) offset[i] = requested != nullptr ? requested[i] : 0.0;
}

void LASreaderMerged::set_files_are_flightlines(int32_t start) {
  files_are_flightlines = start;
  // A nonzero start numbers point source IDs as start + file index in open_next_file, so the
  // merged header claims no single source.
  if (start != 0) header.file_source_ID = 0;
}

void LASreaderMerged::set_apply_file_source_ID(bool apply) {
  apply_file_source_ID = apply;
  if (apply) header.file_source_ID = 0;
}

void LASreaderMerged::set_parse_string(const char* text) { parse_string = text != nullptr ? text : ""; }

std::unique_ptr<LASreaderLAS> LASreaderMerged::make_las_reader() const {
  // The rescale and reoffset flags come from open(), and the targets are the merged header's
  // values, so every file's points arrive in one quantization.
  if (rescale && reoffset) {
    return std::make_unique<LASreaderLASrescalereoffset>(header.x_scale_factor, header.y_scale_factor,
                                                         header.z_scale_factor, header.x_offset, header.y_offset,
                                                         header.z_offset);
  }
  if (rescale) {
    return std::make_unique<LASreaderLASrescale>(header.x_scale_factor, header.y_scale_factor,
                                                 header.z_scale_factor, true);
  }
  if (reoffset) return std::make_unique<LASreaderLASreoffset>(header.x_offset, header.y_offset, header.z_offset);
  return std::make_unique<LASreaderLAS>();
}

std::unique_ptr<LASreaderTXT> LASreaderMerged::make_txt_reader(bool merged_quantization) const {
  std::unique_ptr<LASreaderTXT> reader;
  if (merged_quantization) {
    // Text is quantized from its real numbers: reading straight into the
    // merged quantization loses nothing, and every file must use it, also
    // one whose own choice (from its first point) was not known at open.
    reader = std::make_unique<LASreaderTXTrescalereoffset>(header.x_scale_factor, header.y_scale_factor,
                                                           header.z_scale_factor, header.x_offset, header.y_offset,
                                                           header.z_offset);
  } else {
    reader = std::make_unique<LASreaderTXT>();
    if (have_scale_factor) reader->set_scale_factor(scale_factor);
    if (have_offset) reader->set_offset(offset);
  }
  // Only settings that differ from the neutral 0 and 1 are passed on.
  if (translate_intensity != 0.0f) reader->set_translate_intensity(translate_intensity);
  if (scale_intensity != 1.0f) reader->set_scale_intensity(scale_intensity);
  if (translate_scan_angle != 0.0f) reader->set_translate_scan_angle(translate_scan_angle);
  if (scale_scan_angle != 1.0f) reader->set_scale_scan_angle(scale_scan_angle);
  return reader;
}

LASbuiltSettings LASreaderMerged::built_settings(bool merged_quantization) const {
  LASbuiltSettings settings;
  // The returned pointers refer to this object's arrays, so they must outlive the built reader.
  // merged_scale and merged_offset are filled in open() before the call with true.
  if (merged_quantization) {
    settings.scale_factor = merged_scale;
    settings.offset = merged_offset;
  } else {
    settings.scale_factor = have_scale_factor ? scale_factor : nullptr;
    settings.offset = have_offset ? offset : nullptr;
  }
  settings.translate_intensity = translate_intensity;
  settings.scale_intensity = scale_intensity;
  return settings;
}

LASreader* LASreaderMerged::current() const {
  if (text_kind) return lasreadertxt.get();
  if (kind != LASinputKind::las) return lasreaderbuilt.get();
  return lasreaderlas.get();
}

// For text files opened without populate_header, counts and box are known only after reading. This
// replaces the count announced at open with the real one. Example: announced 0, file holds 500,
// merged total 2000, giving delta 500 and a total of 2500. A negative announcement counts as 0.
void LASreaderMerged::add_text_file_totals(uint32_t index, const LASheader& h) {
  const uint64_t count = h.get_extended_number_of_point_records();
  if (count == 0) return;
  const uint64_t included = announced[index] > 0 ? static_cast<uint64_t>(announced[index]) : 0;
  const int64_t delta = static_cast<int64_t>(count) - static_cast<int64_t>(included);
  npoints += delta;
  const uint64_t total = header.get_extended_number_of_point_records() + static_cast<uint64_t>(delta);
  header.extended_number_of_point_records = total;
  for (int r = 1; r <= 15; r++) {
    header.extended_number_of_points_by_return[r - 1] += h.get_extended_number_of_points_by_return(r);
  }
  // Legacy 32-bit counts are kept only for point formats below 6 with a total that fits; otherwise
  // they are zero.
  const bool legacy = (header.point_data_format & 0x3F) < 6 && total <= 0xFFFFFFFFu;
  header.number_of_point_records = legacy ? static_cast<uint32_t>(total) : 0;
  for (int r = 0; r < 5; r++) {
    const uint64_t n = header.extended_number_of_points_by_return[r];
    header.number_of_points_by_return[r] = legacy && n <= 0xFFFFFFFFu ? static_cast<uint32_t>(n) : 0;
  }
  if (h.min_x < header.min_x) header.min_x = h.min_x;
  if (h.min_y < header.min_y) header.min_y = h.min_y;
  if (h.min_z < header.min_z) header.min_z = h.min_z;
  if (h.max_x > header.max_x) header.max_x = h.max_x;
  if (h.max_y > header.max_y) header.max_y = h.max_y;
  if (h.max_z > header.max_z) header.max_z = h.max_z;
}

// Opens each file once, reading headers only where possible, and closes it again. The merged
// header starts as the first file's header, and counts, boxes and warnings come from the files
// with points.
bool LASreaderMerged::open() {
  if (file_names.empty()) {
    std::fprintf(stderr, "ERROR: no valid file names\n");
    return false;
  }
  // Clears everything a previous open() set, so open() can be called again after more files are
  // added.
  header.clean();
  point.clean();
  boxes.clear();
  selectable.clear();
  skip_unopened.clear();
  announced.clear();
  incomplete_inputs.clear();
  rescale = false;
  reoffset = false;
  npoints = 0;
  bool first_has_attributes = false;
  bool warned_point_type = false;
  bool warned_point_size = false;
  bool warned_attributes = false;
  // Counts in 64 bits while they are added up.
  uint64_t legacy_total = 0;
  uint64_t legacy_by_return[5] = {0, 0, 0, 0, 0};

  for (size_t i = 0; i < file_names.size(); i++) {
    const char* name = file_names[i].c_str();
    std::unique_ptr<LASreader> opened;
    if (text_kind) {
      // The file's own quantization is used here; the merged quantization is not known yet.
      std::unique_ptr<LASreaderTXT> text = make_txt_reader(false);
      if (!text->open(name, 0, parse_string.empty() ? nullptr : parse_string.c_str(), skip_lines,
                      populate_header)) {
        std::fprintf(stderr, "ERROR: could not open lasreadertxt for file '%s'\n", name);
        return false;
      }
      opened = std::move(text);
    } else if (kind != LASinputKind::las) {
      std::unique_ptr<LASreaderBuilt> built = make_built_reader(kind, built_settings(false));
      if (!built->open(name)) {
        std::fprintf(stderr, "ERROR: could not open %s for file '%s'\n", input_kind_info(kind).reader, name);
        return false;
      }
      opened = std::move(built);
    } else {
      auto las = std::make_unique<LASreaderLAS>();
      // Files after the first are opened header-only unless the first has attributes. The
      // attribute comparison below needs the records past the public header, which a peek does not
      // read.
      const bool peek = i > 0 && !first_has_attributes;
      if (!las->open(name, 512, peek, 0xFFFFFFFF)) {
        std::fprintf(stderr, "ERROR: could not open lasreaderlas for file '%s'\n", name);
        return false;
      }
      opened = std::move(las);
    }
    LASreader& reader = *opened;
    LASheader& h = reader.header;
    // Each file's announced count is kept for incomplete-input reports and for
    // add_text_file_totals.
    announced.push_back(reader.npoints);
    // Only non-text files with points and a plausible box are offered to the file selector later.
    selectable.push_back(!text_kind && reader.npoints > 0 && is_plausible_xy_box(h));
    if (kind == LASinputKind::las) {
      const Box& l = listed[i];
      // Bounds of a list that do not hold the header's box are damaged.
      const bool vouched = l.min_x <= h.min_x && l.min_y <= h.min_y && h.max_x <= l.max_x && h.max_y <= l.max_y &&
                           std::isfinite(l.min_x) && std::isfinite(l.min_y) && std::isfinite(l.max_x) &&
                           std::isfinite(l.max_y);
      // A file that is vouched for, or was found bare and whole, may be passed over later without
      // being reopened.
      skip_unopened.push_back(vouched || static_cast<LASreaderLAS&>(reader).is_bare_and_whole());
    } else {
      skip_unopened.push_back(false);
    }
    if (text_kind && !populate_header) {
      // Its box is known only when it was read: it may hold points anywhere.
      boxes.push_back({-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL});
    } else if (reader.npoints > 0) {
      // The box the file selector is asked about. (A file list that gives
      // each file's bounds could fill it without opening the file.)
      boxes.push_back({h.min_x, h.min_y, h.max_x, h.max_y});
    } else {
      boxes.push_back({empty_min, empty_min, empty_max, empty_max});
    }
    // The first file supplies the header: its VLRs, point format and tiling record as kept or
    // cleaned here.
    if (i == 0) {
      if (h.vlr_lastiling && h.vlr_lastiling->buffer) {
        std::fprintf(stderr, "WARNING: first file is a buffered tile. maybe remove buffers first?\n");
      }
      if (!keep_lastiling) {
        h.clean_lastiling();
      } else if (!h.vlr_lastiling) {
        std::fprintf(stderr, "WARNING: first file has no LAStiling VLR cannot '-keep_lastiling' ...\n");
      }
      first_has_attributes = h.number_attributes > 0;
      header.take_over(h);
      // The extended counts are filled through the getters, so the later sums start from the real
      // numbers even when the file keeps only legacy counts.
      header.extended_number_of_point_records = header.get_extended_number_of_point_records();
      for (int r = 1; r <= 15; r++) {
        header.extended_number_of_points_by_return[r - 1] = header.get_extended_number_of_points_by_return(r);
      }
      legacy_total = header.number_of_point_records;
      for (int r = 0; r < 5; r++) legacy_by_return[r] = header.number_of_points_by_return[r];
      npoints = reader.npoints;
    } else if (reader.npoints > 0) {
      const bool first_with_points = npoints == 0;
      // A file read until its points end announces the most a count holds.
      npoints = reader.npoints > INT64_MAX - npoints ? INT64_MAX : npoints + reader.npoints;
      // Counts, box and quantization of empty earlier files would be meaningless, so the first
      // file with points replaces them.
      if (first_with_points) {
        // Every earlier file was empty: this one gives counts, box and
        // quantization.
        legacy_total = h.number_of_point_records;
        for (int r = 0; r < 5; r++) legacy_by_return[r] = h.number_of_points_by_return[r];
        header.extended_number_of_point_records = h.get_extended_number_of_point_records();
        for (int r = 1; r <= 15; r++) {
          header.extended_number_of_points_by_return[r - 1] = h.get_extended_number_of_points_by_return(r);
        }
        header.min_x = h.min_x;
        header.min_y = h.min_y;
        header.min_z = h.min_z;
        header.max_x = h.max_x;
        header.max_y = h.max_y;
        header.max_z = h.max_z;
        header.x_scale_factor = h.x_scale_factor;
        header.y_scale_factor = h.y_scale_factor;
        header.z_scale_factor = h.z_scale_factor;
        header.x_offset = h.x_offset;
        header.y_offset = h.y_offset;
        header.z_offset = h.z_offset;
      } else {
        legacy_total += h.number_of_point_records;
        for (int r = 0; r < 5; r++) legacy_by_return[r] += h.number_of_points_by_return[r];
        header.extended_number_of_point_records += h.get_extended_number_of_point_records();
        for (int r = 1; r <= 15; r++) {
          header.extended_number_of_points_by_return[r - 1] += h.get_extended_number_of_points_by_return(r);
        }
        if (h.min_x < header.min_x) header.min_x = h.min_x;
        if (h.min_y < header.min_y) header.min_y = h.min_y;
        if (h.min_z < header.min_z) header.min_z = h.min_z;
        if (h.max_x > header.max_x) header.max_x = h.max_x;
        if (h.max_y > header.max_y) header.max_y = h.max_y;
        if (h.max_z > header.max_z) header.max_z = h.max_z;
        // A file whose quantization differs from the merged one must be converted while it is
        // read.
        if (h.x_scale_factor != header.x_scale_factor || h.y_scale_factor != header.y_scale_factor ||
            h.z_scale_factor != header.z_scale_factor) {
          rescale = true;
        }
        if (h.x_offset != header.x_offset || h.y_offset != header.y_offset || h.z_offset != header.z_offset) {
          reoffset = true;
        }
      }
      // Each kind of mismatch warns only once. The 0x3F mask drops the top two bits, so 0x83 and 3
      // count as the same type.
      if (!warned_point_type && (h.point_data_format & 0x3F) != (header.point_data_format & 0x3F)) {
        std::fprintf(stderr, "WARNING: files have different point types: %d vs %d\n",
                     header.point_data_format & 0x3F, h.point_data_format & 0x3F);
        warned_point_type = true;
      }
      if (!warned_point_size && h.point_data_record_length != header.point_data_record_length) {
        std::fprintf(stderr, "WARNING: files have different point sizes: %d vs %d\n",
                     header.point_data_record_length, h.point_data_record_length);
        warned_point_size = true;
      }
      if (!warned_attributes && first_has_attributes) {
        if (h.number_attributes != header.number_attributes) {
          std::fprintf(stderr, "WARNING: files have different number of attributes: %d vs %d\n",
                       header.number_attributes, h.number_attributes);
          warned_attributes = true;
        } else {
          for (int32_t a = 0; a < h.number_attributes; a++) {
            // Attributes are compared byte for byte, including any padding in LASattribute.
            if (std::memcmp(&h.attributes[a], &header.attributes[a], sizeof(LASattribute)) != 0) {
              std::fprintf(stderr, "WARNING: files have different attribute %d\n", a);
              warned_attributes = true;
              break;
            }
          }
        }
      }
    }
    // The file was opened only to read its header; open_next_file reopens it for reading.
    reader.close();
  }

  // A legacy field that no longer fits into 32 bits becomes 0. Example: two files of 3,000,000,000
  // give 6,000,000,000, more than 4294967295, so the count is 0.
  header.number_of_point_records = legacy_total <= 0xFFFFFFFFu ? static_cast<uint32_t>(legacy_total) : 0;
  for (int r = 0; r < 5; r++) {
    header.number_of_points_by_return[r] =
        legacy_by_return[r] <= 0xFFFFFFFFu ? static_cast<uint32_t>(legacy_by_return[r]) : 0;
  }
  if (npoints > static_cast<int64_t>(0xFFFFFFFFu) && header.version_minor < 4) {
    std::fprintf(stderr,
                 "WARNING: on-the-fly merged LAS 1.%d files contain too many points (%" PRId64
                 ") for single LAS 1.%d file.\n",
                 header.version_minor, npoints, header.version_minor);
  }

  // Requested quantization.
  double* scales[3] = {&header.x_scale_factor, &header.y_scale_factor, &header.z_scale_factor};
  double* offsets[3] = {&header.x_offset, &header.y_offset, &header.z_offset};
  for (int i = 0; i < 3; i++) {
    // Requested values override the merged ones, and any real change forces conversion of every
    // file.
    if (have_scale_factor && scale_factor[i] != 0.0 && scale_factor[i] != *scales[i]) {
      *scales[i] = scale_factor[i];
      rescale = true;
    }
    if (have_offset && offset[i] != *offsets[i]) {
      *offsets[i] = offset[i];
      reoffset = true;
    }
  }

  if (header.qopack) {
    // A compressed header describes points by its item list; otherwise the format and record
    // length do.
    if (!point.init(&header, header.qopack->num_items, header.qopack->items)) {
      std::fprintf(stderr, "ERROR: cannot initialise the merged point\n");
      return false;
    }
  } else if (!point.init(&header, header.point_data_format, header.point_data_record_length)) {
    return false;
  }

  // May change quantization again so the joined box still fits into 32-bit integers.
  fit_box_into_integers();

  if (files_are_flightlines != 0 || apply_file_source_ID) header.file_source_ID = 0;
  // One reader per kind is created here and reopened for each file. Text and built kinds read
  // straight into the merged quantization; LAS uses the variant the flags select.
  if (text_kind) {
    lasreadertxt = make_txt_reader(true);
  } else if (kind != LASinputKind::las) {
    // Every file is read into the merged quantization, as text is.
    merged_scale[0] = header.x_scale_factor;
    merged_scale[1] = header.y_scale_factor;
    merged_scale[2] = header.z_scale_factor;
    merged_offset[0] = header.x_offset;
    merged_offset[1] = header.y_offset;
    merged_offset[2] = header.z_offset;
    lasreaderbuilt = make_built_reader(kind, built_settings(true));
  } else {
    lasreaderlas = make_las_reader();
  }
  // Reading starts at the first file with no points counted.
  reading = false;
  p_count = 0;
  file_name_current = 0;
  return true;
}

void LASreaderMerged::fit_box_into_integers() {
  // Without points the box was never set from a file, so there is nothing to fit.
  if (npoints == 0) return;
  const double min[3] = {header.min_x, header.min_y, header.min_z};
  const double max[3] = {header.max_x, header.max_y, header.max_z};
  const LASquantizationFit fit = fit_quantization_to_box(header, min, max);
  rescale = rescale || fit.rescaled;
  reoffset = reoffset || fit.reoffset;
}

// Takes files in order until one opens and can be read, and sets up sparse reading, point source
// IDs and the area on that file. It returns false when none are left or the area cannot be set on
// the file's reader.
bool LASreaderMerged::open_next_file() {
  const uint32_t count = static_cast<uint32_t>(file_names.size());
  while (true) {
    // inside_* replaced the header box with the area, so this passes over files whose box misses
    // it. A rectangle keeps a file touching its maximum edge, while tiles and circles drop a file
    // whose minimum equals the area's maximum.
    while (file_name_current < count && inside != 0) {
      const Box& b = boxes[file_name_current];
      bool skip;
      if (inside == 3) {
        skip = b.min_x > header.max_x || b.min_y > header.max_y || header.min_x > b.max_x || header.min_y > b.max_y;
      } else {
        skip = b.min_x >= header.max_x || b.min_y >= header.max_y || header.min_x > b.max_x || header.min_y > b.max_y;
      }
      if (!skip) break;
      file_name_current++;
    }
    if (file_name_current >= count) return false;
    const uint32_t i = file_name_current++;
    // A transform or a file's own layers may move its points into a
    // marked cell: such files are always read.
    bool wanted = true;
    // A transform, a wrapper or non-LAS input could move points into a selected cell, so only
    // plain LAS files are asked about.
    if (file_selector && selectable[i] && transform == nullptr && !wrapper && kind == LASinputKind::las) {
      const Box& b = boxes[i];
      wanted = file_selector(b.min_x, b.min_y, b.max_x, b.max_y);
    }
    // Seen to be whole, or vouched for by a file list: passed over unopened.
    if (!wanted && skip_unopened[i]) continue;
    const char* name = file_names[i].c_str();
    if (text_kind) {
      if (lasreadertxt->open(name, 0, parse_string.empty() ? nullptr : parse_string.c_str(), skip_lines,
                             populate_header)) {
        break;
      }
      std::fprintf(stderr, "ERROR: could not open lasreadertxt for file '%s'\n", name);
    } else if (kind != LASinputKind::las) {
      if (lasreaderbuilt->open(name)) break;
      std::fprintf(stderr, "ERROR: could not open %s for file '%s'\n", input_kind_info(kind).reader, name);
    } else {
      if (lasreaderlas->open(name, io_ibuffer_size, false, 0xFFFFFFFF)) {
        // A file passed over is first seen to be whole: a damaged one is
        // read and tells its damage.
        if (wanted || !lasreaderlas->holds_announced_points()) break;
        lasreaderlas->close();
        continue;
      }
      std::fprintf(stderr, "ERROR: could not open lasreaderlas for file '%s'\n", name);
    }
    // A file that could be looked at by open() but not read now gave none of
    // its points; the files after it are still read.
    incomplete_inputs.push_back({name, 0, announced[i]});
  }
  LASreader* reader = current();
  sparse = false;
  sparse_failed = false;
  intervals.clear();
  next_interval = 0;
  if (kind == LASinputKind::las) {
    (void)lasreaderlas->read_index_beside(file_names[file_name_current - 1].c_str());
    LASindex* index = lasreaderlas->get_index();
    // Seeking by index intervals is used only when nothing else could move or drop points across
    // cells.
    if (!selected_rectangles.empty() && index != nullptr && transform == nullptr && inside == 0 && !wrapper &&
        lasreaderlas->holds_announced_points()) {
      // No cell met: nothing to read.
      if (index->intersect_rectangles(selected_rectangles)) intervals = index->selected_intervals();
      sparse = true;
    }
  }
  // Point source IDs per file, stamped through the transform.
  if (transform != nullptr) {
    const uint32_t i = file_name_current - 1;  // the file just opened
    if (files_are_flightlines != 0) {
      // Example: start 1 gives the third file (index 2) the ID 3; an explicit ID is used as ID +
      // 1.
      const int64_t id = have_IDs ? int64_t{file_names_ID[i]} + 1 : int64_t{files_are_flightlines} + i;
      transform->set_point_source(static_cast<uint16_t>(id));
    } else if (apply_file_source_ID) {
      transform->set_point_source(reader->header.file_source_ID);
    }
  }
  // Filtering and transforming happen in the per-file reader, which must receive the current
  // settings on each open.
  reader->set_filter(filter);
  reader->set_transform(transform);
  reader->set_ignore(ignore);
  bool area = true;
  if (inside == 3) {
    area = reader->inside_rectangle(area_rectangle[0], area_rectangle[1], area_rectangle[2], area_rectangle[3]);
  } else if (inside == 1) {
    area = reader->inside_tile(area_tile[0], area_tile[1], area_tile[2]);
  } else if (inside == 2) {
    area = reader->inside_circle(area_circle[0], area_circle[1], area_circle[2]);
  }
  // An area the file's reader refuses ends the merged stream, not just this file.
  if (!area) {
    reader->close();
    return false;
  }
  if (wrapper) front = wrapper(*reader, file_names[file_name_current - 1].c_str());
  reading = true;
  return true;
}

// Reads from the wrapper's front reader when there is one. At each file's end it collects that
// file's failures, updates text totals and closes it, then loops on to the next file.
bool LASreaderMerged::read_point_default() {
  while (true) {
    if (!reading && !open_next_file()) return false;
    LASreader* reader = front ? front.get() : current();
    // In sparse mode the reader first moves to the next selected interval; past the last interval
    // the file ends.
    if ((!sparse || to_next_selected()) && reader->read_point()) {
      point = reader->point;
      p_count++;
      return true;
    }
    const std::vector<LASincompleteInput>& failed = reader->get_incomplete_inputs();
    incomplete_inputs.insert(incomplete_inputs.end(), failed.begin(), failed.end());
    // A seek failure that the file's reader did not report itself is recorded here with its
    // counts.
    if (sparse_failed && failed.empty()) {
      incomplete_inputs.push_back({file_names[file_name_current - 1], reader->p_count, reader->npoints});
    }
    sparse = false;
    if (text_kind && !populate_header) add_text_file_totals(file_name_current - 1, reader->header);
    reader->close();
    front.reset();
    reading = false;
    // Leaves no stale point from the closed file.
    point.zero();
  }
}

// Raw records equal the merged points only for LAS read directly with no conversion. In sparse
// mode they are capped at the current interval's end. Example: interval (100, 199) at point 150
// gives at most 50.
uint32_t LASreaderMerged::buffered_records(const uint8_t** records, uint32_t* record_length) {
  if (!reading || front || kind != LASinputKind::las || text_kind || rescale || reoffset) return 0;
  if (!sparse) return lasreaderlas->peek_records(records, record_length);
  if (!to_next_selected()) return 0;
  const uint32_t count = lasreaderlas->peek_records(records, record_length);
  const int64_t left = static_cast<int64_t>(intervals[next_interval].second) + 1 - lasreaderlas->p_count;
  return static_cast<uint32_t>(std::min<int64_t>(count, left));
}

// Drops intervals already passed and seeks forward to the start of the next one, adding the points
// jumped over to this reader's count. Example: at point 10 with interval (50, 80), it seeks to 50
// and adds 40.
bool LASreaderMerged::to_next_selected() {
  if (sparse_failed) return false;
  LASreaderLAS& reader = *lasreaderlas;
  while (next_interval < intervals.size()) {
    const std::pair<uint32_t, uint32_t>& interval = intervals[next_interval];
    if (reader.p_count > static_cast<int64_t>(interval.second)) {
      ++next_interval;
      continue;
    }
    const int64_t at = reader.p_count;
    if (at < static_cast<int64_t>(interval.first)) {
      if (!reader.seek(interval.first)) {
        std::fprintf(stderr, "ERROR (LASindex): cannot seek to point %u\n", interval.first);
        // After a failed seek, every further call fails until the next file resets the flag.
        sparse_failed = true;
        return false;
      }
      p_count += reader.p_count - at;
    }
    return true;
  }
  return false;
}

void LASreaderMerged::skip_records(uint32_t n) {
  if (n == 0) return;
  // Forwards to the LAS reader, so it applies only when buffered_records handed out LAS records.
  lasreaderlas->skip_records(n);
  p_count += n;
}

int32_t LASreaderMerged::get_format() const {
  // While no file is open, the format is that of the merged kind.
  if (reading) return current()->get_format();
  if (kind != LASinputKind::las && !text_kind) return lasreaderbuilt ? lasreaderbuilt->get_format() : format_las;
  return text_kind ? LASreaderTXT::format_txt : format_las;
}

void LASreaderMerged::set_filter(LASfilter* f) {
  // Each file's reader filters; this reader only passes points on.
  filter = f;
  // A file being read takes the new setting at once; later files get it in open_next_file.
  if (reading) current()->set_filter(f);
}

void LASreaderMerged::set_transform(LAStransform* t) {
  transform = t;
  if (reading) current()->set_transform(t);
}

void LASreaderMerged::save_box() {
  // Only the first area call saves the box; later ones would save the area instead of the files'
  // box.
  if (inside != 0) return;
  saved_box[0] = header.min_x;
  saved_box[1] = header.min_y;
  saved_box[2] = header.max_x;
  saved_box[3] = header.max_y;
}

bool LASreaderMerged::inside_none() {
  // Restores the files' box that save_box kept.
  if (inside != 0) {
    header.min_x = saved_box[0];
    header.min_y = saved_box[1];
    header.max_x = saved_box[2];
    header.max_y = saved_box[3];
    inside = 0;
  }
  return true;
}

bool LASreaderMerged::inside_tile(float ll_x, float ll_y, float size) {
  save_box();
  inside = 1;
  area_tile[0] = ll_x;
  area_tile[1] = ll_y;
  area_tile[2] = size;
  header.min_x = ll_x;
  header.min_y = ll_y;
  // The sum is computed in float before widening, and one scale unit is taken off the far edge.
  // Example: ll 1000, size 500, scale 0.01 gives max_x 1499.99.
  header.max_x = static_cast<double>(ll_x + size) - header.x_scale_factor;
  header.max_y = static_cast<double>(ll_y + size) - header.y_scale_factor;
  return true;
}

bool LASreaderMerged::inside_circle(double center_x, double center_y, double radius) {
  save_box();
  inside = 2;
  area_circle[0] = center_x;
  area_circle[1] = center_y;
  area_circle[2] = radius;
  header.min_x = center_x - radius;
  header.min_y = center_y - radius;
  header.max_x = center_x + radius;
  header.max_y = center_y + radius;
  return true;
}

bool LASreaderMerged::inside_rectangle(double min_x, double min_y, double max_x, double max_y) {
  save_box();
  inside = 3;
  area_rectangle[0] = min_x;
  area_rectangle[1] = min_y;
  area_rectangle[2] = max_x;
  area_rectangle[3] = max_y;
  header.min_x = min_x;
  header.min_y = min_y;
  header.max_x = max_x;
  header.max_y = max_y;
  return true;
}

void LASreaderMerged::close(bool close_stream) {
  // Only the per-file reader in use is closed; open() can prepare a new pass.
  if (reading) current()->close(close_stream);
  front.reset();
  reading = false;
  sparse = false;
}
