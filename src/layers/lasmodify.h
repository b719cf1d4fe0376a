// A writer that records changes to a point file in its layer file instead
// of rewriting the points: layers added before open() (a transform, a
// filter, or any layer kind) receive every point written and are written to
// the layer file when it is closed, after the layers already in it when
// appending.
#ifndef TIECHECK_LAYERS_LASMODIFY_H
#define TIECHECK_LAYERS_LASMODIFY_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "las/bytestreamout_array.h"
#include "las/laswriter.h"
#include "layers/laslayer.h"
#include "layers/laslayer_options.h"

class ByteStreamInOutFileLE;
class LASreader;

class LASmodify : public LASwriter {
 public:
  // `header` fills the header modifications until update_header() gives
  // newer values.
  explicit LASmodify(const LASheader* header);
  ~LASmodify() override;

  // The folder of the layer file (null or empty: beside the point file).
  void set_directory(const char* directory) { this->directory = directory ? directory : ""; }

  // Adds a transform layer with this option text (checked by parsing it),
  // modification mask `mask` | 0x702000 and `description`. Refused after
  // open ("ERROR: cannot call transform_points() after open()\n"); a text
  // that does not parse gives "ERROR: adding layer[%d] transform_points\n".
  [[nodiscard]] bool transform_points(const char* text, uint32_t mask, const char* description);
  // The same for a filter layer, mask | 0x703000 ("ERROR: cannot call
  // filter_points() after open()\n", "ERROR: adding layer[%d]
  // filter_points\n").
  [[nodiscard]] bool filter_points(const char* text, uint32_t mask, const char* description);
  // Adds any layer (its masks and description set by the caller). Refused
  // after open with "ERROR: cannot add a layer after open()\n".
  [[nodiscard]] bool add_layer(std::unique_ptr<LASlayer> layer);

  // Opens the layer file of `file_name` for the points of `reader`: the
  // reader's filter and transform become layers in front of those added so
  // far; with `append` an existing layer file is checked against the
  // reader's header and continued after the layers the reader loaded (when
  // it is a LASapply of that file) or after all of its layers; otherwise
  // (or when there is none) a new one is made. False after the message.
  [[nodiscard]] bool open(const char* file_name, LASreader* reader, bool append, uint32_t unused,
                          uint32_t io_buffer_size);

  const std::string& get_lay_file_name() const { return lay_file_name; }
  uint32_t get_number_of_new_layers() const { return static_cast<uint32_t>(layers.size()); }

  // Hands the point to the layers in order, until one says the later ones
  // skip it.
  [[nodiscard]] bool write_point(const LASpoint* point) override;
  [[nodiscard]] bool chunk() override { return true; }
  // Takes the header's identity, counts, scale factors, offsets and bounds
  // for the header modifications; the number of points expected becomes
  // the header's.
  bool update_header(const LASheader* header, bool use_inventory = false, bool update_extra_bytes = false) override;
  // Writes the new layers and the number of layers; the bytes the new
  // layers occupy, 0 after a failure (a layer file made by this writer is
  // then removed; an appended one keeps its earlier layers).
  int64_t close(bool update_npoints = true) override;
  // Closes without writing the new layers (a new file is removed).
  void discard() override;

 private:
  bool add_text_layer(std::unique_ptr<LASlayerOptionText> layer, const char* text, uint32_t mask,
                      const char* description, const char* operation);
  // Closes the file and, for a file this writer made, removes it.
  void give_up();

  LASheaderValues values;
  std::string directory;
  std::string lay_file_name;
  std::vector<std::unique_ptr<LASlayer>> layers;
  std::vector<std::unique_ptr<ByteStreamOutArrayLE>> buffers;
  FILE* file = nullptr;
  std::unique_ptr<ByteStreamInOutFileLE> stream;
  bool opened = false;
  bool created = false;
  uint32_t layers_before = 0;
  int64_t start_of_new = 0;
  int64_t expected = 0;
};

#endif
