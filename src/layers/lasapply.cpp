/*
 * Wraps a LASreader so that its points pass through the layers of a layer file. open reads the
 * whole layer file into memory and checks its header. load then parses the layers that lie back to
 * back from offset_to_layers, gives each one its own stream over its data, takes over the reader's
 * header and point layout, and moves the reader's filter, transform and ignore set onto this
 * reader. read_point_default reads each point from the wrapped reader and runs it through
 * apply_from. Once the wrapped reader runs out, the append layers supply further points. Calls
 * must go open, load, then reading.
 */
#include "layers/lasapply.h"

#include <cinttypes>
#include <cstdio>

#include "layers/layfile.h"

namespace {

// The file into `bytes`; false after the message.
bool read_file(const std::string& name, uint32_t io_buffer_size, std::vector<uint8_t>& bytes) {
  // The whole file goes into memory, because load later reads every layer by its offset in this
  // buffer.
  FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "ERROR: cannot open file '%s'\n", name.c_str());
    return false;
  }
  // A size of 0 keeps the default buffering, and a refused size only warns.
  if (io_buffer_size > 0 && std::setvbuf(file, nullptr, _IOFBF, io_buffer_size) != 0) {
    std::fprintf(stderr, "WARNING: setvbuf() failed with buffer size %u\n", io_buffer_size);
  }
  bytes.clear();
  uint8_t block[65536];
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof(block), file)) > 0) bytes.insert(bytes.end(), block, block + got);
  // fread returns 0 both at the end of the file and on an error, so ferror is what tells the two
  // apart.
  const bool read_error = std::ferror(file) != 0;
  std::fclose(file);
  if (read_error) {
    std::fprintf(stderr, "ERROR: cannot read file '%s'\n", name.c_str());
    return false;
  }
  return true;
}

}  // namespace

LASapply::~LASapply() {
  // The hooks go back to the reader they came from, which reports the
  // transform's overflows when it goes (once, also when a merged reader
  // puts an applier in front of each of its files).
  if (hooks_moved && reader != nullptr) {
    reader->set_filter(filter);
    reader->set_transform(transform);
    reader->set_ignore(ignore);
  }
  transform = nullptr;
}

bool LASapply::open(const char* file_name, LASreader* reader, uint32_t io_buffer_size) {
  if (file_name == nullptr || reader == nullptr) {
    std::fprintf(stderr, "ERROR: no point file to read layers for\n");
    return false;
  }
  this->reader = reader;
  // An empty directory puts the layer file beside the point file.
  lay_file_name = layfile::name_for(file_name, directory.c_str());
  if (!read_file(lay_file_name, io_buffer_size, bytes)) return false;
  // The stream borrows `bytes`, which must not change while it is read.
  ByteStreamInArrayLE in(bytes.data(), static_cast<int64_t>(bytes.size()));
  if (!layfile::read_and_check_header(in, reader->header, &num_layers, &offset_to_layers)) {
    std::fprintf(stderr, "ERROR: reading and checking LAY header\n");
    return false;
  }
  // No layer has been loaded yet, so the end of the loaded layers is the start of the layer area.
  end_of_loaded = offset_to_layers;
  return true;
}

bool LASapply::load(int32_t count) {
  // With num_layers 5: count -2 gives 3, -7 gives 0, 3 gives 3, and 9 (or the default) gives 5.
  uint32_t wanted = num_layers;
  if (count < 0) {
    // The 64-bit sum cannot overflow for any uint32_t plus any int32_t.
    const int64_t n = static_cast<int64_t>(num_layers) + count;
    wanted = n < 0 ? 0 : static_cast<uint32_t>(n);
  } else if (static_cast<uint32_t>(count) < num_layers) {
    wanted = static_cast<uint32_t>(count);
  }
  std::vector<std::unique_ptr<LASlayer>> loaded;
  std::vector<std::unique_ptr<ByteStreamInArrayLE>> streams;
  int64_t position = offset_to_layers;
  const int64_t file_size = static_cast<int64_t>(bytes.size());
  for (uint32_t i = 0; i < wanted; i++) {
    // Only the bytes from position to the end are offered, or none once position lies past the
    // file. For a 1000-byte file at position 1200, the stream starts at byte 1000 and is empty.
    const int64_t available = position <= file_size ? file_size - position : 0;
    ByteStreamInArrayLE in(bytes.data() + (file_size - available), available);
    std::unique_ptr<LASlayer> layer = layfile::read_layer(in, available);
    if (!layer) {
      std::fprintf(stderr, "ERROR: loading LASlayer %u of %u\n", i + 1, wanted);
      return false;
    }
    const int64_t size = layer->get_size();
    // The layer's header was read from a stream that starts at `position`, so its data begins at
    // position + header_end and fills the rest of the layer's size.
    const int64_t header_end = in.tell();
    layer->set_position(position, size);
    auto stream = std::make_unique<ByteStreamInArrayLE>(bytes.data() + position + header_end, size - header_end);
    bool initialised = false;
    // init_reading may throw an int when the data runs short; the failure message below follows
    // either way.
    try {
      initialised = layer->init_reading(stream.get(), size - header_end);
    } catch (int) {
      std::fprintf(stderr, "ERROR: reading layer data\n");
    }
    if (!initialised) {
      std::fprintf(stderr, "ERROR: initializing LASlayer %u of %u\n", i + 1, wanted);
      return false;
    }
    if (!layer->check_header(reader->header)) {
      std::fprintf(stderr, "ERROR: updating LASpoint for LASlayer %u of %u\n", i + 1, wanted);
      return false;
    }
    // New layers and streams stay local until every layer has passed, so a failure leaves the
    // earlier layers, their data and the reader's hooks as they were.
    position += size;
    loaded.push_back(std::move(layer));
    streams.push_back(std::move(stream));
  }

  // Each failure below hands the header back, so the reader keeps its own.
  header.take_over(reader->header);
  for (uint32_t i = 0; i < loaded.size(); i++) {
    if (!loaded[i]->update_header_for_reading(header)) {
      std::fprintf(stderr, "ERROR: updating LASpoint for LASlayer %u of %u\n", i + 1, wanted);
      reader->header.take_over(header);
      return false;
    }
  }
  // 0x7F clears the highest bit of the format number before the point is set up.
  if (!point.init(&header, header.point_data_format & 0x7F, header.point_data_record_length, &header)) {
    std::fprintf(stderr, "ERROR: updating LASpoint for LASlayer %u of %u\n", wanted, wanted);
    reader->header.take_over(header);
    return false;
  }
  layers = std::move(loaded);
  data = std::move(streams);
  seen.assign(layers.size(), 0);
  end_of_loaded = position;
  npoints = reader->npoints;

  // The reader's hooks act on the points as the layers leave them.
  LASfilter* its_filter = reader->get_filter();
  LAStransform* its_transform = reader->get_transform();
  LASignore* its_ignore = reader->get_ignore();
  // The hooks are taken off the reader, so each point meets the filter and transform once, after
  // the layers have changed it.
  reader->set_filter(nullptr);
  reader->set_transform(nullptr);
  reader->set_ignore(nullptr);
  set_filter(its_filter);
  set_transform(its_transform);
  set_ignore(its_ignore);
  // This flag tells the destructor to hand the hooks back.
  hooks_moved = true;
  return true;
}

void LASapply::take_reader(std::unique_ptr<LASreader> reader) {
  owned_reader = std::move(reader);
  // `reader` still names the same object; it is now owned here.
  this->reader = owned_reader.get();
}

bool LASapply::seek(int64_t) {
  std::fprintf(stderr, "ERROR: cannot seek in a point file read through its layers\n");
  return false;
}

void LASapply::close(bool close_stream) {
  // Closing does not release an owned reader.
  if (reader != nullptr) reader->close(close_stream);
}

bool LASapply::apply_from(size_t first) {
  for (size_t i = first; i < layers.size(); i++) {
    LASlayer::Applied applied = LASlayer::Applied::failed;
    try {
      applied = layers[i]->apply(point, seen[i]);
    } catch (int) {
      std::fprintf(stderr, "ERROR: data of layer %u of %u ends before point %" PRId64 "\n",
                   static_cast<uint32_t>(i + 1), static_cast<uint32_t>(layers.size()), seen[i] + 1);
    }
    // The count rises even when a layer deletes or fails a point, because the layer has used its
    // entry for that point.
    seen[i]++;
    if (applied == LASlayer::Applied::failed) {
      failed = true;
      return false;
    }
    // A deleted point skips the remaining layers.
    if (applied == LASlayer::Applied::deleted) return false;
  }
  return true;
}

bool LASapply::read_point_default() {
  // Once any layer has failed, every later call returns false at once.
  if (failed) return false;
  while (true) {
    // A point from the file passes all layers.
    size_t first = 0;
    if (!appending) {
      if (reader->read_point()) {
        // Fields the file's points lack (colour added by a layer) start at
        // zero for every point, not at the previous point's values.
        point.zero();
        point = reader->point;
      } else {
        // The wrapped reader stopped on an incomplete input, so its records are passed on and no
        // appended points are delivered.
        if (!reader->get_incomplete_inputs().empty()) {
          incomplete_inputs = reader->get_incomplete_inputs();
          return false;
        }
        appending = true;
        append_layer = 0;
      }
    }
    if (appending) {
      bool found = false;
      try {
        while (append_layer < layers.size() && !(found = layers[append_layer]->next_appended(point))) append_layer++;
      } catch (int) {
        std::fprintf(stderr, "ERROR: appended points of layer %u of %u end early\n",
                     static_cast<uint32_t>(append_layer + 1), static_cast<uint32_t>(layers.size()));
        failed = true;
        break;
      }
      if (!found) return false;
      // An appended point passes only the layers after the one that produced it.
      first = append_layer + 1;
    }
    if (apply_from(first)) {
      p_count++;
      return true;
    }
    // A deleted point loops back to read the next one; a failure ends the reading.
    if (failed) break;
  }
  // A layer that fails leaves the points after it unread.
  incomplete_inputs.push_back({lay_file_name, p_count, npoints});
  return false;
}
