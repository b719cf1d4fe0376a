// Many point files of one kind read as one point source with one merged
// header.
#ifndef TIECHECK_IO_LASREADER_MERGED_H
#define TIECHECK_IO_LASREADER_MERGED_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "index/lasindex.h"
#include "io/lasreader.h"
#include "io/lasreader_kinds.h"

class LASreaderLAS;
class LASreaderTXT;

// open() looks at every file once (the populate pass) to build the merged
// header: the first file's header with its records, the point counts added
// up and the bounding box grown over all files. When the files differ in
// scale factors or offsets, or the merged box does not fit into 32-bit
// integers at the first file's quantization, every file is read into the
// merged header's quantization. Reading then goes through the files in list
// order, one open at a time.
//
// A file that ends early or is damaged is an incomplete input of this reader
// too, and reading goes on with the next file.
//
// Filter, transform and area query are handed to the reader of each file;
// the area query also replaces the merged header's box and skips files
// whose box lies outside it.
//
// Files of every kind merge, all of one kind ("ERROR: cannot mix BIN with
// LAS. skipping '%s' ...\n" refuses another): text and the other formats
// are read into the merged header's quantization, and a text file read
// without the populate pass adds its counts and box to the merged header
// when it ends.
class LASreaderMerged : public LASreader {
 public:
  LASreaderMerged();
  ~LASreaderMerged() override;

  // Adds a file; refuses (after a message, returning false) a null name, a
  // file that cannot be opened for reading and a file of a kind that cannot
  // be merged. The ID, when given, is kept per file.
  bool add_file_name(const char* file_name);
  bool add_file_name(const char* file_name, uint32_t ID);
  // The bounds a file list gave for the file added last (min x, min y, max
  // x, max y). See set_file_selector.
  void set_listed_bounds(double min_x, double min_y, double max_x, double max_y);
  uint32_t get_file_name_number() const { return static_cast<uint32_t>(file_names.size()); }
  const char* get_file_name(uint32_t i) const { return file_names[i].c_str(); }
  // The file being read (or the first file before reading began).
  const char* get_file_name() const;

  // Requested scale factors / offsets (null: none); components of 0 scale
  // keep the merged header's.
  void set_scale_factor(const double* scale_factor);
  void set_offset(const double* offset);
  void set_keep_lastiling(bool keep) { keep_lastiling = keep; }
  void set_io_ibuffer_size(int32_t size) { io_ibuffer_size = size; }
  // Point-source numbering by file (start number, 0 = off) or from each
  // file's header; either sets the merged header's file_source_ID to 0.
  void set_files_are_flightlines(int32_t start);
  void set_apply_file_source_ID(bool apply);
  // Settings of text input, kept for the readers of text files.
  void set_parse_string(const char* parse_string);
  void set_skip_lines(uint32_t skip_lines) { this->skip_lines = skip_lines; }
  void set_populate_header(bool populate) { populate_header = populate; }
  void set_translate_intensity(float v) { translate_intensity = v; }
  void set_scale_intensity(float v) { scale_intensity = v; }
  void set_translate_scan_angle(float v) { translate_scan_angle = v; }
  void set_scale_scan_angle(float v) { scale_scan_angle = v; }

  // A reader put in front of each file's reader as the file opens (layer
  // files): `wrap` answers it, borrowing the file's reader, or null for
  // none. The points then come from it. Set before reading.
  using FileReaderWrapper = std::function<std::unique_ptr<LASreader>(LASreader& file_reader, const char* file_name)>;
  void set_file_reader_wrapper(FileReaderWrapper wrap) { wrapper = std::move(wrap); }

  // The populate pass. False after a message when there is no file or a
  // file cannot be opened.
  [[nodiscard]] bool open();

  // Asked in the reading pass, before each LAS file is read, with the
  // file's box from the populate pass (min x, min y, max x, max y): a file
  // it answers false for is passed over, giving no point, when it holds
  // every point it announces (LASreaderLAS::holds_announced_points); a file
  // that does not is read, so that its damage is told as when every file is
  // read. A file passed over is not opened again when the populate pass saw
  // that it holds its points and a complete open would say nothing
  // (LASreaderLAS::is_bare_and_whole), nor when a file list gave bounds for
  // it that hold its header box: the list vouches for the file, and its
  // inside is not looked at (damage inside such a file is not told). Other
  // files passed over are opened for the check. Not asked while a transform
  // or a reader in front is set, which may move points out of their file's
  // box, nor for files of other kinds and files whose header box is not
  // plausible (is_plausible_xy_box). Null (the default): every file is
  // read.
  using FileSelector = std::function<bool(double min_x, double min_y, double max_x, double max_y)>;
  void set_file_selector(FileSelector selector) { file_selector = std::move(selector); }

  // Rectangles whose points alone are wanted in the reading pass: a LAS
  // file with its own spatial index (beside it or stored inside) that holds
  // every point it announces (LASreaderLAS::holds_announced_points) is read
  // only in the intervals of the index cells the rectangles meet, so it may
  // also give points outside them; every other file is read in full. Not
  // used while a transform, an area query or a reader in front is set.
  // Empty (the default): every point.
  void set_selected_rectangles(std::vector<LASindex::Rectangle> rectangles) {
    selected_rectangles = std::move(rectangles);
  }

  // Whether points are converted into the merged quantization.
  bool is_rescaled() const { return rescale; }
  bool is_reoffset() const { return reoffset; }

  int32_t get_format() const override;
  void set_filter(LASfilter* filter) override;
  void set_transform(LAStransform* transform) override;
  bool inside_none() override;
  bool inside_tile(float ll_x, float ll_y, float size) override;
  bool inside_circle(double center_x, double center_y, double radius) override;
  bool inside_rectangle(double min_x, double min_y, double max_x, double max_y) override;
  bool seek(int64_t) override { return false; }
  ByteStreamIn* get_stream() const override { return nullptr; }
  // Closes the file being read.
  void close(bool close_stream = true) override;
  void skip_records(uint32_t n) override;

 protected:
  bool read_point_default() override;
  // The records of the LAS file being read when its points need no
  // conversion into the merged quantization.
  uint32_t buffered_records(const uint8_t** records, uint32_t* record_length) override;

 private:
  // A new reader of LAS files, with the variant that converts into the
  // merged quantization when needed.
  std::unique_ptr<LASreaderLAS> make_las_reader() const;
  // A new reader of text files with the text settings; with
  // merged_quantization it reads into the merged header's scale factors
  // and offsets.
  std::unique_ptr<LASreaderTXT> make_txt_reader(bool merged_quantization) const;
  // Settings of a reader of the other kinds: the requested quantization,
  // or with merged_quantization the merged header's.
  LASbuiltSettings built_settings(bool merged_quantization) const;
  // The reader of the current kind.
  LASreader* current() const;
  // Adds the counts and box that text file `index` turned out to have when
  // it ended (it announced announced[index] points at open).
  void add_text_file_totals(uint32_t index, const LASheader& h);
  // Opens the next file whose box can hold points of the area, passing over
  // (as incomplete inputs) files that cannot be opened; false when none is
  // left.
  bool open_next_file();
  // Fits the merged box into 32-bit integers by raising scales and moving
  // offsets.
  void fit_box_into_integers();
  void save_box();
  // Moves the LAS file being read to the next point of its selected
  // intervals; false when none is left or it cannot get there (after the
  // index's message; the file is then incomplete).
  bool to_next_selected();

  std::vector<std::string> file_names;
  std::vector<uint32_t> file_names_ID;
  bool have_IDs = false;
  uint32_t file_name_current = 0;
  struct Box {
    double min_x, min_y, max_x, max_y;
  };
  std::vector<Box> boxes;
  FileSelector file_selector;
  std::vector<bool> selectable;  // whether a file's box may be shown to it
  // Whether a file passed over need not be opened again: the populate pass
  // found it bare and whole, or file-list bounds vouch for it.
  std::vector<bool> skip_unopened;
  std::vector<Box> listed;  // bounds from a file list (NaN: none)
  std::vector<int64_t> announced;  // point count of each file
  std::vector<LASindex::Rectangle> selected_rectangles;
  // The file being read is read only in these intervals (first, last point).
  bool sparse = false;
  bool sparse_failed = false;
  std::vector<std::pair<uint32_t, uint32_t>> intervals;
  size_t next_interval = 0;

  std::unique_ptr<LASreaderLAS> lasreaderlas;
  std::unique_ptr<LASreaderTXT> lasreadertxt;
  // In front of the file's reader (destroyed before it).
  FileReaderWrapper wrapper;
  std::unique_ptr<LASreader> front;
  LASinputKind kind = LASinputKind::las;  // of every file
  bool text_kind = false;  // the files are text
  // The reader of the other kinds, and the merged quantization it reads
  // into.
  std::unique_ptr<LASreaderBuilt> lasreaderbuilt;
  double merged_scale[3] = {0.0, 0.0, 0.0};
  double merged_offset[3] = {0.0, 0.0, 0.0};
  bool reading = false;  // a file is open

  bool have_scale_factor = false;
  double scale_factor[3] = {0.0, 0.0, 0.0};
  bool have_offset = false;
  double offset[3] = {0.0, 0.0, 0.0};
  bool keep_lastiling = false;
  int32_t io_ibuffer_size = 262144;
  int32_t files_are_flightlines = 0;
  bool apply_file_source_ID = false;
  std::string parse_string;
  uint32_t skip_lines = 0;
  bool populate_header = false;
  float translate_intensity = 0.0f;
  float scale_intensity = 1.0f;
  float translate_scan_angle = 0.0f;
  float scale_scan_angle = 1.0f;

  bool rescale = false;
  bool reoffset = false;

  // The area query handed to each file (inside of the base: 1 tile, 2
  // circle, 3 rectangle).
  float area_tile[3] = {0.0f, 0.0f, 0.0f};
  double area_circle[3] = {0.0, 0.0, 0.0};
  double area_rectangle[4] = {0.0, 0.0, 0.0, 0.0};
  double saved_box[4] = {0.0, 0.0, 0.0, 0.0};
};

#endif
