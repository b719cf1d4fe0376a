// A reader that reads a point file through its layer file: every point of
// the wrapped reader passes the loaded layers in order, a layer may drop it,
// and append layers deliver their points after the last point of the file.
//
//   LASapply apply;
//   apply.set_directory(dir);                       // or none: beside the file
//   if (apply.open(name, reader.get(), 65536) && apply.load(count)) {
//     apply.take_reader(std::move(reader));         // the applier reads now
//   }
#ifndef TIECHECK_LAYERS_LASAPPLY_H
#define TIECHECK_LAYERS_LASAPPLY_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/lasreader.h"
#include "las/bytestreamin_array.h"
#include "layers/laslayer.h"

class LASapply : public LASreader {
 public:
  LASapply() = default;
  ~LASapply() override;

  // The folder of the layer file (null or empty: beside the point file).
  void set_directory(const char* directory) { this->directory = directory ? directory : ""; }

  // Opens the layer file of `file_name` and checks its LAY header against
  // the header of `reader`, which stays borrowed until take_reader. False
  // after "ERROR: cannot open file '%s'\n" or the check's message followed
  // by "ERROR: reading and checking LAY header\n".
  [[nodiscard]] bool open(const char* file_name, LASreader* reader, uint32_t io_buffer_size);

  // Loads `count` layers (negative: all but the last -count; more than the
  // file holds: all of them), takes over the reader's header, changes it as
  // the layers say and moves the reader's filter, transform and ignore set
  // to this reader, after the layers. False after the failing layer's
  // message; the reader is then unchanged.
  [[nodiscard]] bool load(int32_t count = 2147483647);

  // After a successful load: this reader owns the wrapped one.
  void take_reader(std::unique_ptr<LASreader> reader);

  const std::string& get_lay_file_name() const { return lay_file_name; }
  uint32_t get_num_layers_in_file() const { return num_layers; }
  uint32_t get_num_layers_loaded() const { return static_cast<uint32_t>(layers.size()); }
  // The file position after the last loaded layer.
  int64_t get_end_of_loaded() const { return end_of_loaded; }
  const LASlayer* get_layer(uint32_t index) const { return layers[index].get(); }

  int32_t get_format() const override { return reader->get_format(); }
  bool has_layers() const override { return true; }
  // Layers with point-wise data are read in order only: false after
  // "ERROR: cannot seek in a point file read through its layers\n".
  [[nodiscard]] bool seek(int64_t index) override;
  ByteStreamIn* get_stream() const override { return reader->get_stream(); }
  void close(bool close_stream = true) override;

 protected:
  bool read_point_default() override;

 private:
  // Passes `point` through layers[first ...]; false when a layer drops it
  // or failed (then `failed` is set after the message).
  bool apply_from(size_t first);

  std::string directory;
  std::string lay_file_name;
  LASreader* reader = nullptr;
  std::unique_ptr<LASreader> owned_reader;
  std::vector<uint8_t> bytes;  // the whole layer file
  uint32_t num_layers = 0;
  uint32_t offset_to_layers = 0;
  int64_t end_of_loaded = 0;
  std::vector<std::unique_ptr<LASlayer>> layers;
  std::vector<std::unique_ptr<ByteStreamInArrayLE>> data;
  std::vector<int64_t> seen;  // points each layer was given
  bool appending = false;
  size_t append_layer = 0;
  bool failed = false;
  bool hooks_moved = false;  // the reader's filter, transform and ignore set are here
};

#endif
