// One point file (the central file) read together with the points of its
// neighbour files that lie within a buffer around it, so that a tile can be
// processed without edge effects.
#ifndef TIECHECK_IO_LASREADER_BUFFERED_H
#define TIECHECK_IO_LASREADER_BUFFERED_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/lasreader.h"

class LASreaderMerged;

// open() reads the central file's header and then every neighbour point
// inside the central box grown by the buffer width on all sides (the
// rectangle is half-open as for area queries: lower-left edges included,
// upper-right edges excluded) into memory, converted to the central file's
// point layout and quantization. Reading then delivers the central file's
// points first and the buffered points after them, in the order they were
// read.
//
// The header is the central file's with the buffered points added to its
// counts and box, and an original-counts record holding the central file's
// own counts and box. When the x/y box the buffer can reach no longer fits
// into 32-bit integers, the x and y scale factors and offsets change (with
// the merged reader's warnings) before any point is read, and every point
// is delivered in the new quantization; z stays in the central file's.
//
// Filter and transform are applied by the readers of the central and
// neighbour files (before points are buffered); an area query applies to
// every point delivered. Neighbour files with a spatial index are read
// through it.
class LASreaderBuffered : public LASreader {
 public:
  // Records a block of buffered points holds.
  static constexpr uint32_t points_per_buffer = 10000;

  LASreaderBuffered();
  ~LASreaderBuffered() override;

  void set_buffer_size(float buffer_size) { this->buffer_size = buffer_size; }
  float get_buffer_size() const { return buffer_size; }
  // Settings of the readers of the central file; null: none.
  void set_scale_factor(const double* scale_factor);
  void set_offset(const double* offset);
  void set_parse_string(const char* parse_string);
  void set_skip_lines(uint32_t skip_lines) { this->skip_lines = skip_lines; }
  void set_populate_header(bool populate) { populate_header = populate; }
  void set_io_ibuffer_size(int32_t size) { io_ibuffer_size = size; }
  void set_translate_intensity(float v) { translate_intensity = v; }
  void set_scale_intensity(float v) { scale_intensity = v; }
  void set_translate_scan_angle(float v) { translate_scan_angle = v; }
  void set_scale_scan_angle(float v) { scale_scan_angle = v; }

  void set_file_name(const char* file_name) { central_name = file_name != nullptr ? file_name : ""; }
  void add_neighbor_file_name(const char* file_name) { neighbor_names.emplace_back(file_name); }
  uint32_t get_neighbor_file_name_number() const { return static_cast<uint32_t>(neighbor_names.size()); }
  const char* get_neighbor_file_name(uint32_t i) const { return neighbor_names[i].c_str(); }

  // Opens the central file and buffers the neighbour points. Prints "ERROR:
  // no input name\n", "ERROR: opening '%s'\n" or "ERROR: opening neighbor
  // '%s'\n" and fails. Neighbour files that cannot be opened at all are
  // skipped with the merged reader's message.
  [[nodiscard]] bool open();

  // Points held in memory, and the bytes of the blocks that hold them.
  uint32_t get_number_buffered_points() const { return buffered_points; }
  uint64_t get_buffer_bytes() const;

  int32_t get_format() const override;
  void set_filter(LASfilter* filter) override;
  void set_transform(LAStransform* transform) override;
  bool seek(int64_t) override { return false; }
  ByteStreamIn* get_stream() const override { return nullptr; }
  void close(bool close_stream = true) override;

 protected:
  bool read_point_default() override;

 private:
  // A reader of the central file (one merged file), with the settings.
  std::unique_ptr<LASreaderMerged> make_central_reader(const double* scale, const double* offset) const;
  bool open_central(const double* scale, const double* offset);
  bool buffer_neighbor_points();
  void store(const LASpoint& p);
  // Fits the box into 32-bit integers; true when the quantization changed.
  bool fit_box_into_integers();
  // Moves every buffered point from the quantization `before` into the
  // header's.
  void requantize_buffer(const LASquantizer& before);

  float buffer_size = 0.0f;
  bool have_scale_factor = false;
  double scale_factor[3] = {0.0, 0.0, 0.0};
  bool have_offset = false;
  double offset[3] = {0.0, 0.0, 0.0};
  std::string parse_string;
  uint32_t skip_lines = 0;
  bool populate_header = false;
  int32_t io_ibuffer_size = 262144;
  float translate_intensity = 0.0f;
  float scale_intensity = 1.0f;
  float translate_scan_angle = 0.0f;
  float scale_scan_angle = 1.0f;
  LASfilter* inner_filter = nullptr;
  LAStransform* inner_transform = nullptr;

  std::string central_name;
  std::vector<std::string> neighbor_names;
  std::unique_ptr<LASreaderMerged> central;
  bool central_done = false;

  std::vector<std::unique_ptr<uint8_t[]>> blocks;
  uint32_t buffered_points = 0;
  uint32_t buffered_read = 0;  // the next buffered point to deliver
};

#endif
