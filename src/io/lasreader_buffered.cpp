/*
 * Reads a central point file through a merged reader and, when neighbour names are given, first
 * loads every neighbour point inside the central box grown by buffer_size into fixed-size memory
 * blocks. If the grown box would not fit the central quantization, the central file is reopened in
 * a fitted one. Settings stored by the setters are applied to every merged reader that
 * make_central_reader builds, so they must be set before open(). read_point_default delivers the
 * central reader's points until they end, then the buffered points in the order they were stored.
 * close releases the blocks and closes the central reader.
 */
#include "io/lasreader_buffered.h"

#include <algorithm>
#include <cstdio>

#include "compression/qopack.h"
#include "io/lasquantizationfit.h"
#include "io/lasreader_merged.h"

LASreaderBuffered::LASreaderBuffered() = default;

LASreaderBuffered::~LASreaderBuffered() { close(); }

void LASreaderBuffered::set_scale_factor(const double* scale) {
  have_scale_factor = scale != nullptr;
  // Null clears the setting; the values are copied, so the caller's array need not outlive the
  // call.
  for (int i = 0; i < 3; i++) scale_factor[i] = scale != nullptr ? scale[i] : 0.0;
}

void LASreaderBuffered::set_offset(const double* requested) {
  have_offset = requested != nullptr;
  for (int i = 0; i < 3; i++) offset[i] = requested != nullptr ? requested[i] : 0.0;
}

void LASreaderBuffered::set_parse_string(const char* text) { parse_string = text != nullptr ? text : ""; }

void LASreaderBuffered::set_filter(LASfilter* f) {
  // The readers of the files filter, before points are buffered; this
  // reader only passes points on.
  inner_filter = f;
  // Forwarded to a reader that is already open and kept for readers built later.
  if (central) central->set_filter(f);
}

void LASreaderBuffered::set_transform(LAStransform* t) {
  inner_transform = t;
  if (central) central->set_transform(t);
}

std::unique_ptr<LASreaderMerged> LASreaderBuffered::make_central_reader(const double* scale,
                                                                        const double* requested_offset) const {
  // A merged reader over one file reads every kind the opener knows, with
  // the text settings and the requested quantization.
  auto reader = std::make_unique<LASreaderMerged>();
  reader->set_scale_factor(scale);
  reader->set_offset(requested_offset);
  // An empty parse string is passed on as null.
  reader->set_parse_string(parse_string.empty() ? nullptr : parse_string.c_str());
  reader->set_skip_lines(skip_lines);
  reader->set_populate_header(populate_header);
  reader->set_io_ibuffer_size(io_ibuffer_size);
  reader->set_translate_intensity(translate_intensity);
  reader->set_scale_intensity(scale_intensity);
  reader->set_translate_scan_angle(translate_scan_angle);
  reader->set_scale_scan_angle(scale_scan_angle);
  return reader;
}

bool LASreaderBuffered::open_central(const double* scale, const double* requested_offset) {
  // Replaces any earlier central reader; buffer_neighbor_points calls this again to reopen in a
  // fitted quantization.
  central = make_central_reader(scale, requested_offset);
  if (!central->add_file_name(central_name.c_str()) || !central->open()) {
    std::fprintf(stderr, "ERROR: opening '%s'\n", central_name.c_str());
    central.reset();
    return false;
  }
  central->set_filter(inner_filter);
  central->set_transform(inner_transform);
  central->set_ignore(ignore);
  header.take_over(central->header);
  bool ok;
  if (header.qopack) {
    // The point layout comes from the header's item list when it has one, and from format and
    // record length otherwise.
    ok = point.init(&header, header.qopack->num_items, header.qopack->items, &header);
  } else {
    ok = point.init(&header, header.point_data_format, header.point_data_record_length, &header);
  }
  if (!ok) {
    std::fprintf(stderr, "ERROR: opening '%s'\n", central_name.c_str());
    central.reset();
    return false;
  }
  npoints = central->npoints;
  return true;
}

bool LASreaderBuffered::open() {
  close();
  header.clean();
  point.clean();
  incomplete_inputs.clear();
  npoints = 0;
  p_count = 0;
  if (central_name.empty()) {
    std::fprintf(stderr, "ERROR: no input name\n");
    return false;
  }
  // Scale and offset are passed only when they were set, so a merged reader without them keeps
  // each file's own.
  if (!open_central(have_scale_factor ? scale_factor : nullptr, have_offset ? offset : nullptr)) return false;
  central_done = false;
  if (!neighbor_names.empty() && !buffer_neighbor_points()) {
    close();
    return false;
  }
  p_count = 0;
  return true;
}

bool LASreaderBuffered::buffer_neighbor_points() {
  // What the central file alone holds, kept in the original-counts record.
  auto original = std::make_unique<LASvlr_lasoriginal>();
  // LAS 1.4 headers keep extended counts for 15 returns; older versions keep 5 legacy counts.
  if (header.version_minor >= 4) {
    original->number_of_point_records = header.get_extended_number_of_point_records();
    for (int r = 1; r <= 15; r++) {
      original->number_of_points_by_return[r - 1] = header.get_extended_number_of_points_by_return(r);
    }
  } else {
    original->number_of_point_records = header.number_of_point_records;
    for (int r = 0; r < 5; r++) original->number_of_points_by_return[r] = header.number_of_points_by_return[r];
  }
  original->min_x = header.min_x;
  original->max_x = header.max_x;
  original->min_y = header.min_y;
  original->max_y = header.max_y;
  original->min_z = header.min_z;
  original->max_z = header.max_z;
  // A central box from 0 to 1000 with buffer 50 gives an area from -50 to 1050.
  const double area[4] = {header.min_x - buffer_size, header.min_y - buffer_size, header.max_x + buffer_size,
                          header.max_y + buffer_size};

  std::unique_ptr<LASreaderMerged> neighbors;
  // There are at most two passes: the first opens the neighbours to learn their box and may reopen
  // the central file in a fitted quantization; the second reopens the neighbours in that
  // quantization and stops.
  for (int attempt = 0; attempt < 2; attempt++) {
    // Neighbour points are read straight into the central quantization.
    const double scale[3] = {header.x_scale_factor, header.y_scale_factor, header.z_scale_factor};
    const double shift[3] = {header.x_offset, header.y_offset, header.z_offset};
    neighbors = make_central_reader(scale, shift);
    uint32_t accepted = 0;
    for (const std::string& name : neighbor_names) {
      // The central file is never buffered as its own neighbour, and names that add_file_name
      // refuses are not counted.
      if (name != central_name && neighbors->add_file_name(name.c_str())) accepted++;
    }
    // Every neighbour was refused, each with its message: nothing to buffer.
    if (accepted == 0) {
      neighbors.reset();
      break;
    }
    if (!neighbors->open()) {
      std::fprintf(stderr, "ERROR: opening neighbor '%s'\n", neighbors->get_file_name(0));
      return false;
    }
    if (attempt == 1) break;
    // The box the buffered points can reach: the central box grown by the
    // buffer as far as the neighbours reach. When it does not fit the
    // central quantization, both the central file and the neighbours are
    // read in one that fits, so that no point is clamped. z keeps the
    // central range: a neighbour's z box is only what its header claims,
    // and one damaged header must not cost every point its z precision.
    const LASheader& n = neighbors->header;
    // Each side grows toward the neighbours but never past the area: central min_x 0, area -50 and
    // neighbour min_x -500 give -50, while a neighbour min_x of -20 gives -20.
    const double min[3] = {std::min(header.min_x, std::max(area[0], n.min_x)),
                           std::min(header.min_y, std::max(area[1], n.min_y)), header.min_z};
    const double max[3] = {std::max(header.max_x, std::min(area[2], n.max_x)),
                           std::max(header.max_y, std::min(area[3], n.max_y)), header.max_z};
    LASquantizer fitted = header;
    const LASquantizationFit fit = fit_quantization_to_box(fitted, min, max);
    // When the central quantization already fits, the neighbours opened on this pass are kept.
    if (!fit.rescaled && !fit.reoffset) break;
    const double new_scale[3] = {fitted.x_scale_factor, fitted.y_scale_factor, fitted.z_scale_factor};
    const double new_offset[3] = {fitted.x_offset, fitted.y_offset, fitted.z_offset};
    if (!open_central(new_scale, new_offset)) return false;
  }
  // Attached after the last open_central, which takes over the central reader's header.
  header.vlr_lasoriginal = std::move(original);
  if (!neighbors) return true;

  neighbors->set_filter(inner_filter);
  neighbors->set_transform(inner_transform);
  neighbors->set_ignore(ignore);
  // Restricts the neighbours to the area; if that fails, open fails.
  if (!neighbors->inside_rectangle(area[0], area[1], area[2], area[3])) return false;
  const LASpoint& p = neighbors->point;
  uint64_t added = 0;
  uint64_t by_return[15] = {};
  while (neighbors->read_point()) {
    // The buffered count is 32-bit, so buffering stops with an error rather than wrapping.
    if (buffered_points == UINT32_MAX) {
      std::fprintf(stderr, "ERROR: more than %u buffer points\n", UINT32_MAX);
      return false;
    }
    // The neighbour point goes into this reader's point, which has the central layout, and is
    // stored from there.
    point = p;
    store(point);
    added++;
    // Extended point types carry their return number in the extended field; numbers outside 1 to
    // 15 are not counted by return.
    const int r = point.extended_point_type ? point.extended_return_number : point.return_number;
    if (r >= 1 && r <= 15) by_return[r - 1]++;
    const double x = point.get_x();
    const double y = point.get_y();
    const double z = point.get_z();
    // The box grows by the real coordinates of each buffered point, so z can also reach past the
    // central range.
    if (x < header.min_x) header.min_x = x;
    if (x > header.max_x) header.max_x = x;
    if (y < header.min_y) header.min_y = y;
    if (y > header.max_y) header.max_y = y;
    if (z < header.min_z) header.min_z = z;
    if (z > header.max_z) header.max_z = z;
  }
  const std::vector<LASincompleteInput>& failed = neighbors->get_incomplete_inputs();
  incomplete_inputs.insert(incomplete_inputs.end(), failed.begin(), failed.end());
  neighbors.reset();
  // Clears the last buffered point so that nothing shows before the first read.
  point.zero();

  // Legacy counts only as far as they hold the total; LAS 1.4 point types
  // count in the extended fields alone.
  const uint64_t total = header.get_extended_number_of_point_records() + added;
  header.extended_number_of_point_records = total;
  for (int r = 1; r <= 15; r++) {
    header.extended_number_of_points_by_return[r - 1] =
        header.get_extended_number_of_points_by_return(r) + by_return[r - 1];
  }
  // The legacy fields are filled only for formats below 6 (low 6 bits) with a total that fits 32
  // bits; a total of 5e9 leaves them 0.
  const bool legacy = (header.point_data_format & 0x3F) < 6 && total <= 0xFFFFFFFFu;
  header.number_of_point_records = legacy ? static_cast<uint32_t>(total) : 0;
  for (int r = 0; r < 5; r++) {
    const uint64_t count = header.extended_number_of_points_by_return[r];
    header.number_of_points_by_return[r] = legacy && count <= 0xFFFFFFFFu ? static_cast<uint32_t>(count) : 0;
  }
  std::fprintf(stderr, "LASreaderBuffered: adding %u buffer points.\n", buffered_points);
  // npoints now counts the central and the buffered points together.
  npoints += static_cast<int64_t>(added);
  return true;
}

void LASreaderBuffered::store(const LASpoint& p) {
  // Starts a new block every points_per_buffer points: point 10000 opens block 1 at slot 0. Blocks
  // never move; only the vector of their pointers grows, by doubling.
  const uint32_t in_block = buffered_points % points_per_buffer;
  if (in_block == 0) {
    if (blocks.size() == blocks.capacity()) blocks.reserve(std::max<size_t>(1024, blocks.size() * 2));
    blocks.emplace_back(new uint8_t[static_cast<size_t>(points_per_buffer) * p.total_point_size]);
  }
  p.copy_to(blocks.back().get() + static_cast<size_t>(in_block) * p.total_point_size);
  buffered_points++;
}

uint64_t LASreaderBuffered::get_buffer_bytes() const {
  // Counts whole blocks, including the unused tail of the last one.
  return static_cast<uint64_t>(blocks.size()) * points_per_buffer * point.total_point_size;
}

bool LASreaderBuffered::read_point_default() {
  if (!central_done && central) {
    if (central->read_point()) {
      point = central->point;
      p_count++;
      return true;
    }
    // Once the central reader runs out, its incomplete inputs are collected and it is closed;
    // central_done keeps this from running again.
    const std::vector<LASincompleteInput>& failed = central->get_incomplete_inputs();
    incomplete_inputs.insert(incomplete_inputs.end(), failed.begin(), failed.end());
    central->close();
    central_done = true;
    point.zero();
  }
  if (buffered_read < buffered_points) {
    // The block and slot follow from buffered_read, matching the arithmetic in store.
    const uint32_t block = buffered_read / points_per_buffer;
    const uint32_t in_block = buffered_read % points_per_buffer;
    point.copy_from(blocks[block].get() + static_cast<size_t>(in_block) * point.total_point_size);
    buffered_read++;
    p_count++;
    return true;
  }
  point.zero();
  return false;
}

// Without a central reader, format_las is reported.
int32_t LASreaderBuffered::get_format() const { return central ? central->get_format() : format_las; }

void LASreaderBuffered::close(bool close_stream) {
  if (central) central->close(close_stream);
  // Setting central_done means no central points are read after close; shrink_to_fit releases the
  // block pointer array as well.
  central_done = true;
  blocks.clear();
  blocks.shrink_to_fit();
  buffered_points = 0;
  buffered_read = 0;
}
