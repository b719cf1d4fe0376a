/*
 * Turns every point written into per-layer byte buffers and, on close, writes those layers into
 * the point file's layer file after its header or after its kept earlier layers. Layers are queued
 * before open(), which puts the reader's filter and transform in front, opens or creates the layer
 * file and makes one memory buffer per layer. write_point() feeds each buffer in layer order, and
 * update_header() refreshes the header values the layers see. close() writes each layer's header
 * and data at start_of_new, updates the layer count and truncates the file, while give_up() undoes
 * a file this writer created.
 */
#include "layers/lasmodify.h"

#include <unistd.h>

#include <cinttypes>
#include <cstring>

#include "filters/lasfilter.h"
#include "filters/lastransform.h"
#include "io/lasreader.h"
#include "las/bytestreaminout_file.h"
#include "layers/lasapply.h"
#include "layers/laslayer_options.h"
#include "layers/layerio.h"
#include "layers/layfile.h"

namespace {

// These are ORed into the caller's mask for every transform or filter layer, including the layers
// made from the reader's own commands in open().
constexpr uint32_t transform_mask = 0x702000;
constexpr uint32_t filter_mask = 0x703000;

// The legacy count wins when it is nonzero; a header whose legacy field is 0 but whose extended
// field holds 5000000000 expects 5000000000 points.
int64_t expected_points(const LASheaderValues& v) {
  return v.number_of_point_records != 0 ? v.number_of_point_records
                                        : static_cast<int64_t>(v.extended_number_of_point_records);
}

}  // namespace

LASmodify::LASmodify(const LASheader* header) {
  // With no header the values keep their defaults, so the expected count comes from them and
  // update_header() can replace it later.
  if (header != nullptr) values.take(*header);
  expected = expected_points(values);
}

LASmodify::~LASmodify() {
  // Destroying a writer that was opened but never closed drops the new layers and removes a layer
  // file it created.
  if (file != nullptr) give_up();
}

namespace {

// An option-text layer of `text` with its mask and description, checked by
// parsing the text as a reader would; null when the text does not parse.
std::unique_ptr<LASlayer> text_layer(std::unique_ptr<LASlayerOptionText> layer, const std::string& text,
                                     uint32_t mask, const std::string& description) {
  layer->set_text(text);
  layer->set_modification_mask(mask);
  layer->set_description(description);
  // Reading with no data stream only parses the stored text, so this is how bad option text is
  // caught before any point is written.
  if (!layer->init_reading(nullptr, 0)) return nullptr;
  return layer;
}

}  // namespace

bool LASmodify::add_text_layer(std::unique_ptr<LASlayerOptionText> layer, const char* text, uint32_t mask,
                               const char* description, const char* operation) {
  // Layers are fixed once open() has made one buffer per layer, so a later layer would have no
  // buffer.
  if (opened) {
    std::fprintf(stderr, "ERROR: cannot call %s() after open()\n", operation);
    return false;
  }
  // Null text or description becomes an empty string rather than being passed on.
  std::unique_ptr<LASlayer> made = text_layer(std::move(layer), text ? text : "", mask, description ? description : "");
  if (!made) {
    // The index printed is the position the refused layer would have taken.
    std::fprintf(stderr, "ERROR: adding layer[%d] %s\n", static_cast<int>(layers.size()), operation);
    return false;
  }
  layers.push_back(std::move(made));
  return true;
}

bool LASmodify::transform_points(const char* text, uint32_t mask, const char* description) {
  return add_text_layer(std::make_unique<LASlayerTransform>(), text, mask | transform_mask, description,
                        "transform_points");
}

bool LASmodify::filter_points(const char* text, uint32_t mask, const char* description) {
  return add_text_layer(std::make_unique<LASlayerFilter>(), text, mask | filter_mask, description, "filter_points");
}

bool LASmodify::add_layer(std::unique_ptr<LASlayer> layer) {
  if (opened) {
    std::fprintf(stderr, "ERROR: cannot add a layer after open()\n");
    return false;
  }
  layers.push_back(std::move(layer));
  return true;
}

bool LASmodify::open(const char* file_name, LASreader* reader, bool append, uint32_t, uint32_t io_buffer_size) {
  if (opened || file_name == nullptr || reader == nullptr) {
    std::fprintf(stderr, "ERROR: LASmodify needs a point file and its reader, once\n");
    return false;
  }
  // The reader's hooks go first: the points the new layers see passed them.
  std::vector<std::unique_ptr<LASlayer>> front;
  // The filter is pushed before the transform, so after the insert the order is reader filter,
  // reader transform, then the caller's layers.
  if (reader->get_filter() != nullptr) {
    const std::string text = reader->get_filter()->format_commands();
    front.push_back(text_layer(std::make_unique<LASlayerFilter>(), text, filter_mask, text));
  }
  if (reader->get_transform() != nullptr) {
    const std::string text = reader->get_transform()->format_commands();
    front.push_back(text_layer(std::make_unique<LASlayerTransform>(), text, transform_mask, text));
  }
  // A null entry means the reader's commands did not parse as layer text, and open() then fails
  // before any file is touched.
  for (const auto& layer : front) {
    if (!layer) return false;
  }
  layers.insert(layers.begin(), std::make_move_iterator(front.begin()), std::make_move_iterator(front.end()));

  lay_file_name = layfile::name_for(file_name, directory.c_str());
  created = false;
  // Appending to a missing or unopenable layer file quietly falls back to making a new one.
  if (append) {
    file = std::fopen(lay_file_name.c_str(), "rb+");
    if (file == nullptr) append = false;
  }
  if (!append) {
    file = std::fopen(lay_file_name.c_str(), "wb+");
    // Only a file made here is marked as created, so give_up() never removes an existing layer
    // file.
    created = file != nullptr;
  }
  if (file == nullptr) {
    std::fprintf(stderr, "ERROR: cannot open file '%s'\n", lay_file_name.c_str());
    return false;
  }
  // The buffer is set before the first read or write on the file, and a failure only warns because
  // default buffering still works.
  if (io_buffer_size > 0 && std::setvbuf(file, nullptr, _IOFBF, io_buffer_size) != 0) {
    std::fprintf(stderr, "WARNING: setvbuf() failed with buffer size %u\n", io_buffer_size);
  }
  stream = std::make_unique<ByteStreamInOutFileLE>(file);
  ByteStreamIn& in = *stream;
  ByteStreamOut& out = *stream;
  if (!append) {
    if (!layfile::write_header(out, reader->header)) {
      std::fprintf(stderr, "ERROR: writing LAY header\n");
      give_up();
      return false;
    }
    layers_before = 0;
    // New layers start right after the freshly written header.
    start_of_new = out.tell();
  } else {
    uint32_t num_layers = 0;
    uint32_t offset_to_layers = 0;
    if (!in.seek(0) || !layfile::read_and_check_header(in, reader->header, &num_layers, &offset_to_layers)) {
      std::fprintf(stderr, "ERROR: checking LAY header(s)\n");
      give_up();
      return false;
    }
    const auto* applier = dynamic_cast<const LASapply*>(reader);
    // When the reader is applying this same layer file, new layers go after the layers it loaded,
    // so any later layers in the file are overwritten and then cut off by close().
    if (applier != nullptr && applier->get_lay_file_name() == lay_file_name) {
      layers_before = applier->get_num_layers_loaded();
      start_of_new = applier->get_end_of_loaded();
    } else {
      layers_before = num_layers;
      if (!out.seek_end()) {
        std::fprintf(stderr, "ERROR: cannot seek to the end of '%s'\n", lay_file_name.c_str());
        give_up();
        return false;
      }
      start_of_new = out.tell();
    }
  }
  buffers.clear();
  // There is one memory buffer per layer, indexed like layers, because a layer's size must be
  // known before its header goes to the file.
  for (size_t i = 0; i < layers.size(); i++) buffers.push_back(std::make_unique<ByteStreamOutArrayLE>());
  opened = true;
  p_count = 0;
  return true;
}

bool LASmodify::write_point(const LASpoint* point) {
  // The index is taken before any layer runs, and it still advances when a layer fails.
  const int64_t index = p_count++;
  for (size_t i = 0; i < layers.size(); i++) {
    if (!layers[i]->take_point(*point, index, *buffers[i])) return false;
    // A layer that reports the point as skipped for later layers stops the loop, so later layers
    // never see that point and their indexes have gaps.
    if (layers[i]->skips_later(*point)) break;
  }
  return true;
}

bool LASmodify::update_header(const LASheader* header, bool, bool) {
  if (header == nullptr) return false;
  values.take(*header);
  if ((header->version_major > 1 || header->version_minor >= 3) && header->start_of_waveform_data_packet_record != 0) {
    std::fprintf(stderr, "WARNING: header->start_of_waveform_data_packet_record is %" PRId64 ". setting it to 0 ...\n",
                 static_cast<int64_t>(header->start_of_waveform_data_packet_record));
  }
  // LAS 1.4 readers use the extended counts, so nonzero legacy totals and the first five return
  // counts are copied over them, while zero legacy values leave the extended ones as they were.
  if (header->version_major == 1 && header->version_minor >= 4) {
    if (values.number_of_point_records != 0) values.extended_number_of_point_records = values.number_of_point_records;
    for (int i = 0; i < 5; i++) {
      if (values.number_of_points_by_return[i] != 0) {
        values.extended_number_of_points_by_return[i] = values.number_of_points_by_return[i];
      }
    }
  }
  expected = expected_points(values);
  return true;
}

int64_t LASmodify::close(bool) {
  if (!opened || file == nullptr) return 0;
  // A count mismatch only warns, and the layers are still written.
  if (p_count != expected) {
    std::fprintf(stderr, "WARNING: written %" PRId64 " points but expected %" PRId64 " points\n", p_count, expected);
  }
  ByteStreamOut& out = *stream;
  if (!out.seek(start_of_new)) {
    std::fprintf(stderr, "ERROR: cannot seek in '%s'\n", lay_file_name.c_str());
    give_up();
    return 0;
  }
  int64_t position = start_of_new;
  const uint32_t total = static_cast<uint32_t>(layers.size());
  for (uint32_t i = 0; i < total; i++) {
    LASlayer& layer = *layers[i];
    ByteStreamOutArrayLE& data = *buffers[i];
    // Counts and bounds are final only now.
    layer.update_header_for_writing(values);
    bool ok = layer.end_writing(data) && !data.has_failed();
    if (ok) {
      // The header's own length decides the layer's size.
      ByteStreamOutArrayLE header_bytes;
      // The first header write goes to a scratch buffer only to measure its length, which together
      // with the data size gives the layer size set before the real header is written at the same
      // position.
      ok = layer.write_layer_header(header_bytes, position);
      layer.set_position(position, header_bytes.get_size() + data.get_size());
      ok = ok && layer.write_layer_header(out, position);
    }
    if (ok && data.get_size() > 0 && !out.put_bytes(data.get_data(), static_cast<uint32_t>(data.get_size()))) {
      std::fprintf(stderr, "ERROR: writing %u bytes from ByteStreamOutArray to stream\n",
                   static_cast<uint32_t>(data.get_size()));
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "ERROR: closing layer %u of %u\n", i + 1, total);
      give_up();
      return 0;
    }
    // position ends as the file offset just past the last new layer.
    position += layer.get_size();
  }
  // Layers of an earlier file past the ones kept end here.
  const bool counted = out.seek(layfile::num_layers_position) && layerio::put(out, layers_before + total);
  if (!counted) std::fprintf(stderr, "ERROR: writing num_layers_after\n");
  // Flushing before the truncate puts the buffered writes on disk first, and the truncate at
  // position removes bytes of earlier layers or a longer earlier file lying beyond the new end.
  const bool flushed = counted && std::fflush(file) == 0 && ftruncate(fileno(file), position) == 0;
  if (!flushed) {
    std::fprintf(stderr, "ERROR: cannot finish writing '%s'\n", lay_file_name.c_str());
    give_up();
    return 0;
  }
  // The stream wraps the FILE pointer, so it is dropped before fclose.
  stream.reset();
  const bool closed = std::fclose(file) == 0;
  file = nullptr;
  if (!closed) {
    std::fprintf(stderr, "ERROR: cannot finish writing '%s'\n", lay_file_name.c_str());
    if (created) std::remove(lay_file_name.c_str());
    return 0;
  }
  // The result is the bytes written from start_of_new on, that is the new layers' headers and
  // data.
  return position - start_of_new;
}

void LASmodify::discard() { give_up(); }

void LASmodify::give_up() {
  stream.reset();
  if (file != nullptr) std::fclose(file);
  file = nullptr;
  if (created) std::remove(lay_file_name.c_str());
  created = false;
}
