/*
 * Writes LAS files, optionally compressed through Qopack, to a named file, a caller's FILE, a null
 * sink or any ByteStreamOut. Every `open` ends in `open_stream`. It derives the item list, sets up
 * the optional Qopack descriptor and the LASchunkWriter, and writes the public header and VLRs
 * through `write_header`. `write_point` then hands each point to the chunk writer. `update_header`
 * and `close` seek back to offsets relative to `header_start_position` to patch counts, bounds and
 * record starts. `close` also writes the extended records and commits or discards the named file.
 * On an output that cannot seek, a counting wrapper tracks positions for the chunk table, and
 * header patches are skipped.
 */
#include "io/laswriter_las.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <string>
#include <type_traits>

#include "compression/laschunkwriter.h"
#include "compression/qopack.h"
#include "las/bytestreamout.h"
#include "las/bytestreamout_file.h"
#include "las/bytestreamout_nil.h"
#include "las/lasheader_layout.h"

namespace {

// Goes into the reserved field of the records this writer adds itself, the tiling and
// original-header records.
constexpr uint16_t suite_vlr_reserved = 0xAABB;
// Bytes of the header fields of LAS 1.0 to 1.2, 1.3 and 1.4.
constexpr uint16_t layout_bytes[3] = {LASheader::header_size_10, LASheader::header_size_13,
                                      LASheader::header_size_14};
// Payloads are handed to the stream in pieces of at most this size.
constexpr uint32_t put_step = 1u << 30;

// Passes the value's bytes to the stream's little-endian put of matching width, so byte order is
// the stream's concern. A double goes through the 64-bit path.
template <typename T>
bool put_le(ByteStreamOut& out, T value) {
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "fixed-width field");
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
  if constexpr (sizeof(T) == 1) return out.put_byte(*bytes);
  if constexpr (sizeof(T) == 2) return out.put_16bits_le(bytes);
  if constexpr (sizeof(T) == 4) return out.put_32bits_le(bytes);
  if constexpr (sizeof(T) == 8) return out.put_64bits_le(bytes);
}

// `put_bytes` takes a 32-bit length, so a 64-bit payload is split. A 2.5 GiB payload goes out as 1
// GiB, 1 GiB and 0.5 GiB. The first refused piece ends the loop, and what came before it stays
// written.
bool put_payload(ByteStreamOut& out, const uint8_t* data, uint64_t size) {
  while (size > 0) {
    const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(size, put_step));
    if (!out.put_bytes(data, step)) return false;
    data += step;
    size -= step;
  }
  return true;
}

// Writes the public header fields of one version's part from `fields`; prints
// "ERROR: writing header-><field>\n" (with the entry for the counts by
// return) when the output refuses one.
bool put_header_fields(ByteStreamOut& out, const LASheader& fields, LASheaderPart part) {
  return for_each_lasheader_field(part, [&](const auto& field, uint32_t) {
    using Field = std::decay_t<decltype(field)>;
    const auto& value = fields.*field.member;
    // Array fields go out element by element. The five legacy counts by return, for example, are
    // written as five entries, and the message names the index that failed.
    if constexpr (Field::kind == LASheaderFieldKind::numbers) {
      for (int i = 0; i < static_cast<int>(std::extent_v<typename Field::type>); i++) {
        if (put_le(out, value[i])) continue;
        fprintf(stderr, "ERROR: writing header->%s[%d]\n", field.name, i);
        return false;
      }
      return true;
    } else {
      bool written = false;
      if constexpr (Field::kind == LASheaderFieldKind::bytes) {
        // Byte fields are copied raw for their declared size, with no byte-order handling.
        written = out.put_bytes(reinterpret_cast<const uint8_t*>(value), Field::bytes);
      } else {
        written = put_le(out, value);
      }
      if (written) return true;
      // The waveform start written is always the writer's own, never the
      // header's, and its message has never named the header.
      if (field.part == LASheaderPart::las_1_3) {
        fprintf(stderr, "ERROR: writing %s\n", field.name);
      } else {
        fprintf(stderr, "ERROR: writing header->%s\n", field.name);
      }
      return false;
    }
  });
}

// Text into a zero-filled fixed-size field.
bool put_text(ByteStreamOut& out, const char* text, uint32_t field_bytes) {
  // Copies at most `field_bytes` characters and zero-fills the rest, so "LASF_Projection" (15
  // characters) in a 16-byte field gets one zero. The text need not be terminated within that
  // length. Fields are capped at 32 bytes.
  char field[32] = {};
  field_bytes = std::min<uint32_t>(field_bytes, sizeof(field));
  memcpy(field, text, strnlen(text, field_bytes));
  return out.put_bytes(reinterpret_cast<const uint8_t*>(field), field_bytes);
}

// The 54-byte record header of one of the suite's own records.
bool put_suite_vlr_header(ByteStreamOut& out, const char* user_id, uint16_t record_id, uint16_t length,
                          const char* description) {
  // The order is reserved (2), user ID (16), record ID (2), length (2) and description (32),
  // making the 54 bytes.
  if (!put_le(out, suite_vlr_reserved)) {
    fprintf(stderr, "ERROR: writing reserved %d\n", suite_vlr_reserved);
    return false;
  }
  if (!put_text(out, user_id, 16)) {
    fprintf(stderr, "ERROR: writing user_id %s\n", user_id);
    return false;
  }
  if (!put_le(out, record_id)) {
    fprintf(stderr, "ERROR: writing record_id %d\n", record_id);
    return false;
  }
  if (!put_le(out, length)) {
    fprintf(stderr, "ERROR: writing record_length_after_header %d\n", length);
    return false;
  }
  if (!put_text(out, description, 32)) {
    fprintf(stderr, "ERROR: writing description %s\n", description);
    return false;
  }
  return true;
}

// Output to a stream that cannot seek, and may not know its position (a
// pipe): counts the bytes that pass, so that the positions the chunk table
// records are known.
class ByteStreamOutCounting : public ByteStreamOut {
 public:
  // A target that reports a negative position, as a pipe may, starts the count at 0, so positions
  // are then relative to where writing began.
  explicit ByteStreamOutCounting(ByteStreamOut* target) : target(target), position(std::max<int64_t>(0, target->tell())) {}
  bool put_byte(uint8_t byte) override { return count(target->put_byte(byte), 1); }
  bool put_bytes(const uint8_t* bytes, uint32_t n) override { return count(target->put_bytes(bytes, n), n); }
  bool put_16bits_le(const uint8_t* bytes) override { return count(target->put_16bits_le(bytes), 2); }
  bool put_32bits_le(const uint8_t* bytes) override { return count(target->put_32bits_le(bytes), 4); }
  bool put_64bits_le(const uint8_t* bytes) override { return count(target->put_64bits_le(bytes), 8); }
  bool put_16bits_be(const uint8_t* bytes) override { return count(target->put_16bits_be(bytes), 2); }
  bool put_32bits_be(const uint8_t* bytes) override { return count(target->put_32bits_be(bytes), 4); }
  bool put_64bits_be(const uint8_t* bytes) override { return count(target->put_64bits_be(bytes), 8); }
  // Reporting no seek keeps every patching path away from this sink.
  bool is_seekable() const override { return false; }
  int64_t tell() const override { return position; }
  bool seek(int64_t) override { return false; }
  bool seek_end() override { return false; }

 private:
  // Only bytes the target accepted are counted, so a failed put leaves the position unchanged.
  bool count(bool written, uint32_t n) {
    if (written) position += n;
    return written;
  }

  ByteStreamOut* target;
  int64_t position;
};

// Whether the header keeps its internal waveform data as an extended record
// that is written again (LAS 1.4).
bool keeps_waveform_record(const LASheader& h) {
  // Only LAS 1.4 headers with extended records can carry the waveform record, found as user ID
  // "LASF_Spec" with record ID 65535.
  if (h.version_minor < 4 || h.evlrs == nullptr) return false;
  for (uint32_t i = 0; i < h.number_of_extended_variable_length_records; i++) {
    if (h.evlrs[i].has_user_id("LASF_Spec") && h.evlrs[i].record_id == 65535) return true;
  }
  return false;
}

// Compares type and size position by position. The caller has already checked that both lists have
// `n` entries.
bool same_items(uint16_t n, const LASitem* a, const LASitem* b) {
  for (uint16_t i = 0; i < n; i++) {
    if (a[i].type != b[i].type || a[i].size != b[i].size) return false;
  }
  return true;
}

}  // namespace

LASwriterLAS::LASwriterLAS() = default;

// A named file still open means `close` was never reached, so it is discarded. Any other leftover
// writer or stream is closed normally, with the count patch.
LASwriterLAS::~LASwriterLAS() {
  // A named file that was never finished is given up, not left looking
  // complete.
  if (named_file.get_file() != nullptr) {
    discard();
  } else if (writer || stream) {
    close(true);
  }
}

bool LASwriterLAS::open(const char* file_name, const LASheader* header, uint32_t compressor,
                        int32_t requested_version, int32_t chunk_size, int32_t io_buffer_size) {
  if (file_name == nullptr) {
    fprintf(stderr, "ERROR: file name pointer is zero\n");
    return false;
  }
  // Any earlier output is closed before the new file is created.
  if (stream) close();
  FILE* created = named_file.open(file_name, "wb");
  if (created == nullptr) {
    fprintf(stderr, "ERROR: cannot open file '%s' for write\n", file_name);
    return false;
  }
  // A buffer size of 0 or less is passed to setvbuf as 0. A failure only warns, because writing
  // can go on unbuffered.
  if (setvbuf(created, nullptr, _IOFBF, io_buffer_size > 0 ? static_cast<size_t>(io_buffer_size) : 0) != 0) {
    fprintf(stderr, "WARNING: setvbuf() failed with buffer size %d\n", io_buffer_size);
  }
  // The file stream wrapper created below belongs to this writer and is deleted in `close` or
  // `discard`. `output_name` appears in `close`'s message when writing fails.
  delete_stream = true;
  output_name = file_name;
  return open(new ByteStreamOutFileLE(created), header, compressor, requested_version, chunk_size);
}

bool LASwriterLAS::open(FILE* output, const LASheader* header, uint32_t compressor, int32_t requested_version,
                        int32_t chunk_size) {
  if (output == nullptr) {
    fprintf(stderr, "ERROR: file pointer is zero\n");
    return false;
  }
  if (stream) close();
  // POSIX streams have no text mode, so standard output needs no switch.
  delete_stream = true;
  // A caller's FILE is only flushed and checked in `close`, never closed.
  caller_file = output;
  output_name = output == stdout ? "stdout" : "stream";
  return open(new ByteStreamOutFileLE(output), header, compressor, requested_version, chunk_size);
}

// Output goes to a ByteStreamOutNil, which `can_patch` excludes, so no header patch is ever
// attempted on it.
bool LASwriterLAS::open(const LASheader* header, uint32_t compressor, int32_t requested_version, int32_t chunk_size) {
  if (stream) close();
  delete_stream = true;
  return open(new ByteStreamOutNil(), header, compressor, requested_version, chunk_size);
}

bool LASwriterLAS::open(ByteStreamOut* out, const LASheader* header, uint32_t compressor, int32_t requested_version,
                        int32_t chunk_size) {
  if (out == nullptr) {
    fprintf(stderr, "ERROR: ByteStreamOut pointer is zero\n");
    return false;
  }
  // A writer opened again first finishes what it was writing.
  if (stream && stream != out) {
    const bool delete_new = delete_stream;
    close();
    delete_stream = delete_new;
  }
  // From here on the stream is the writer's to delete (unless told otherwise).
  stream = out;
  // `opened` stays false until `open_stream` succeeds, so `close` after a failed open writes
  // nothing more.
  opened = false;
  if (header == nullptr) {
    fprintf(stderr, "ERROR: LASheader pointer is zero\n");
    return false;
  }
  return open_stream(header, compressor, requested_version, chunk_size);
}

bool LASwriterLAS::can_patch() const {
  // Checks `stream` itself, never the counting wrapper. The null sink is refused here even when it
  // claims to seek.
  return stream && stream->is_seekable() && dynamic_cast<const ByteStreamOutNil*>(stream) == nullptr;
}

bool LASwriterLAS::open_stream(const LASheader* header, uint32_t compressor, int32_t requested_version,
                               int32_t chunk_size) {
  // A header failing its check returns before any writer state is reset.
  if (!header->check()) return false;

  // The scale and offset are kept for turning the inventory's integer bounds into coordinates in
  // `update_header`.
  quantizer = *static_cast<const LASquantizer*>(header);
  writer.reset();
  qopack.reset();
  // Clearing the cached point forces the first `write_point` to compare items again.
  checked_point = nullptr;
  checked_items = nullptr;
  inventory = LASinventory();
  p_count = 0;

  // The item list of the file and whether it is that of a standard format.
  bool standard = true;
  // Bit 7 of the stored format marks compression and is dropped here. `write_header` sets it again
  // from `compressed`.
  uint8_t format = header->point_data_format & 0x7F;
  uint16_t record_length = header->point_data_record_length;
  // A Qopack descriptor in the header dictates the items. It counts as standard only when it
  // matches the format and record length.
  if (header->qopack) {
    Qopack described(*header->qopack);
    standard = described.is_standard(format, record_length);
    file_items.assign(described.items, described.items + described.num_items);
  } else {
    LASpoint layout;
    if (!layout.init(&quantizer, format, header->point_data_record_length)) return false;
    file_items.assign(layout.items, layout.items + layout.num_items);
  }
  num_items = static_cast<uint16_t>(file_items.size());
  items = file_items.data();
  // What is written is the sum of the item sizes, which can differ from the
  // header's record length (a length too small for its format).
  uint32_t item_bytes = 0;
  // The 32-bit sum is cut to 16 bits for `record_length`, which is used only in error messages.
  for (uint16_t i = 0; i < num_items; i++) item_bytes += items[i].size;
  record_length = static_cast<uint16_t>(item_bytes);

  const bool compressing = compressor != Qopack::COMPRESSOR_NONE;
  // Point types 6 and up can only be compressed with the layered chunked compressor.
  if (compressing && format > 5 && compressor != Qopack::COMPRESSOR_LAYERED_CHUNKED) {
    fprintf(stderr, "ERROR: point type %d requires using \"native LAS 1.4 extension\" of Qopack\n", format);
    return false;
  }

  // A nonstandard item list needs a Qopack descriptor even uncompressed. Version 0 is then
  // requested for it.
  if (compressing || !standard) {
    qopack = std::make_unique<Qopack>();
    if (!qopack->setup(num_items, items, static_cast<uint16_t>(compressor))) {
      fprintf(stderr, "ERROR: point type %d of size %d not supported (with Qopack)\n", format, record_length);
      return false;
    }
    // A negative chunk size leaves Qopack's own chunk size.
    if (chunk_size >= 0 && !qopack->set_chunk_size(static_cast<uint32_t>(chunk_size))) {
      fprintf(stderr, "ERROR: %s\n", qopack->get_error());
      return false;
    }
    if (compressing) {
      // A chunk size of 0 means adaptive chunking, which is refused for types 0 to 5.
      if (chunk_size == 0 && format <= 5) {
        fprintf(stderr,
                "ERROR: adaptive chunking is depricated for point type %d.\n       only available for new LAS 1.4 "
                "point types 6 or higher.\n",
                format);
        return false;
      }
      // A requested version of 0 means version 2.
      if (!qopack->request_version(static_cast<uint16_t>(requested_version ? requested_version : 2))) {
        fprintf(stderr, "ERROR: %s\n", qopack->get_error());
        return false;
      }
    } else if (!qopack->request_version(0)) {
      fprintf(stderr, "ERROR: %s\n", qopack->get_error());
      return false;
    }
    // From here on, `items` are Qopack's. `write_point` compares every point against this list.
    num_items = qopack->num_items;
    items = qopack->items;
  }
  // Waveform data stored after the points of a LAS 1.3 file are not held by
  // the header, so the file written would point into nothing.
  internal_waveforms = header->version_minor >= 3 && (header->global_encoding & 2) &&
                       header->start_of_waveform_data_packet_record != 0;
  if (internal_waveforms && !keeps_waveform_record(*header)) {
    fprintf(stderr,
            "ERROR: cannot keep the waveform data stored inside the file (header->start_of_waveform_data_packet_record "
            "is %" PRIu64 ")\n",
            header->start_of_waveform_data_packet_record);
    return false;
  }

  writer = std::make_unique<LASchunkWriter>();
  // The chunk writer gets the Qopack descriptor only when one was set up, and null otherwise.
  if (!writer->setup(num_items, items, qopack.get())) {
    if (qopack) {
      fprintf(stderr, "ERROR: point type %d of size %d not supported (with Qopack)\n", format, record_length);
    } else {
      fprintf(stderr, "ERROR: point type %d of size %d not supported\n", format, record_length);
    }
    return false;
  }
  // An item list that is not a standard format is written as format 127.
  point_data_format = standard ? format : 127;
  compressed = compressing;

  // Positions in the file must be known even on a pipe.
  counting.reset();
  // On an output that cannot seek, bytes go through the counter so that the chunk table has real
  // positions.
  if (!stream->is_seekable()) counting = std::make_unique<ByteStreamOutCounting>(stream);

  // All later patch offsets are relative to this position. If writing starts at byte 1000 of a
  // stream, the legacy count is patched at byte 1107.
  header_start_position = sink()->tell();
  if (!write_header(*header, qopack.get())) return false;

  if (!writer->init(sink())) {
    fprintf(stderr, "ERROR: cannot start writing points\n");
    return false;
  }
  // The expected count, which `close` compares against what was actually written.
  npoints = static_cast<int64_t>(header->get_number_of_point_records());
  p_count = 0;
  opened = true;
  return true;
}

uint32_t LASwriterLAS::legacy_count(uint64_t count, bool warn) const {
  // Counts that fit pass through unchanged. In LAS 1.4, a larger count is left to the 64-bit field
  // and the legacy field gets 0. Older versions clamp it, so 5e9 points in a 1.2 file give
  // 4294967295, with a warning if asked.
  if (count <= UINT32_MAX) return static_cast<uint32_t>(count);
  if (version_minor >= 4) return 0;
  if (warn) fprintf(stderr, "WARNING: too many points in LAS %d.%d file. limit is %u.\n", 1, version_minor, UINT32_MAX);
  return UINT32_MAX;
}

bool LASwriterLAS::write_header(const LASheader& h, const Qopack* descriptor) {
  ByteStreamOut& out = *sink();

  uint8_t version_major = h.version_major;
  // The major version is always written as 1, and minor versions above 4 become 4. `version_minor`
  // is then kept for later patches.
  if (version_major != 1) {
    fprintf(stderr, "WARNING: header->version_major is %d. writing 1 instead.\n", version_major);
    version_major = 1;
  }
  version_minor = h.version_minor;
  if (version_minor > 4) {
    fprintf(stderr, "WARNING: header->version_minor is %d. writing 4 instead.\n", version_minor);
    version_minor = 4;
  }
  // Picks the entry of `layout_bytes`: 2 for 1.4, 1 for 1.3 and 0 for 1.0 to 1.2.
  const int layout = version_minor >= 4 ? 2 : version_minor == 3 ? 1 : 0;
  if (h.user_data_in_header_size > 0 && h.user_data_in_header == nullptr) {
    fprintf(stderr, "ERROR: there should be %d bytes of data in header->user_data_in_header\n",
            static_cast<int>(h.user_data_in_header_size));
    return false;
  }
  if (h.number_of_variable_length_records > 0 && h.vlrs == nullptr) {
    fprintf(stderr, "ERROR: there should be %d records in header->vlrs\n",
            static_cast<int>(h.number_of_variable_length_records));
    return false;
  }
  // The point data start is the sum, in write order, of the header fields, the user data in the
  // header, each VLR's header plus payload, the Qopack, tiling and original records, and the user
  // data after the header. Two caller VLRs with payloads 100 and 0 add 2*LASvlr::header_bytes +
  // 100.
  const uint64_t header_bytes = uint64_t(layout_bytes[layout]) + h.user_data_in_header_size;
  uint64_t offset = header_bytes;
  uint32_t number_of_vlrs = h.number_of_variable_length_records;
  for (uint32_t i = 0; i < h.number_of_variable_length_records; i++) {
    offset += LASvlr::header_bytes + h.vlrs[i].record_length_after_header;
  }
  if (descriptor) {
    offset += LASvlr::header_bytes + descriptor->get_payload_size();
    number_of_vlrs++;
  }
  if (h.vlr_lastiling) {
    offset += LASvlr::header_bytes + LASvlr_lastiling::payload_bytes;
    number_of_vlrs++;
  }
  if (h.vlr_lasoriginal) {
    offset += LASvlr::header_bytes + LASvlr_lasoriginal::payload_bytes;
    number_of_vlrs++;
  }
  offset += h.user_data_after_header_size;
  // The header size must fit 16 bits and the point offset 32 bits. Nothing has been written when
  // either check fails.
  if (header_bytes > UINT16_MAX) {
    fprintf(stderr, "ERROR: writing header->header_size\n");
    return false;
  }
  if (offset > UINT32_MAX) {
    fprintf(stderr, "ERROR: writing header->offset_to_point_data\n");
    return false;
  }
  header_size = static_cast<uint16_t>(header_bytes);

  // The public header as this file holds it: the header's own fields, except
  // those the writer decides. The overrides stay plain assignments to the
  // fields they replace, and the layout is walked with no exceptions. The
  // copy owns no records, so its counts are only values to write.
  LASheader fields;
  copy_lasheader_fields(h, fields);
  fields.version_major = version_major;
  fields.version_minor = version_minor;
  fields.header_size = header_size;
  fields.offset_to_point_data = static_cast<uint32_t>(offset);
  fields.number_of_variable_length_records = number_of_vlrs;
  // Bit 7 marks compressed points.
  fields.point_data_format = static_cast<uint8_t>(point_data_format | (compressed ? 0x80 : 0));
  // The record length written is the chunk writer's point size, not the header's.
  fields.point_data_record_length = static_cast<uint16_t>(writer->get_point_size());
  // Kept waveform data get their new start when the extended records are
  // written.
  fields.start_of_waveform_data_packet_record = 0;
  fields.extended_number_of_point_records = h.get_extended_number_of_point_records();
  // The getters number returns from 1, and the array from 0.
  for (int i = 0; i < 15; i++) {
    fields.extended_number_of_points_by_return[i] = h.get_extended_number_of_points_by_return(i + 1);
  }

  if (!put_header_fields(out, fields, LASheaderPart::las_1_0)) return false;
  // Both flags are reset before the version branches, so a reopen at a lower version does not keep
  // them.
  writing_las_1_4 = false;
  writing_new_point_type = false;
  if (version_minor >= 3) {
    // A kept waveform start is written as 0 here without a warning. `write_evlrs` patches it
    // later.
    if (h.start_of_waveform_data_packet_record != 0 && !internal_waveforms) {
      fprintf(stderr, "WARNING: header->start_of_waveform_data_packet_record is %" PRId64 ". writing 0 instead.\n",
              static_cast<int64_t>(h.start_of_waveform_data_packet_record));
    }
    if (!put_header_fields(out, fields, LASheaderPart::las_1_3)) return false;
  }
  if (version_minor >= 4) {
    writing_las_1_4 = true;
    writing_new_point_type = point_data_format > 5;
    start_of_first_extended_variable_length_record = h.start_of_first_extended_variable_length_record;
    number_of_extended_variable_length_records = h.number_of_extended_variable_length_records;
    // Only the pointer to the header's records is kept. `close` writes them through `write_evlrs`,
    // so they must stay valid until then.
    evlrs = h.evlrs;
    if (!put_header_fields(out, fields, LASheaderPart::las_1_4)) return false;
  } else {
    start_of_first_extended_variable_length_record = 0;
    number_of_extended_variable_length_records = 0;
    evlrs = nullptr;
  }

  if (h.user_data_in_header_size > 0 && !out.put_bytes(h.user_data_in_header, h.user_data_in_header_size)) {
    fprintf(stderr, "ERROR: writing %d bytes of data from header->user_data_in_header\n",
            static_cast<int>(h.user_data_in_header_size));
    return false;
  }

  for (uint32_t i = 0; i < h.number_of_variable_length_records; i++) {
    const LASvlr& vlr = h.vlrs[i];
    const int index = static_cast<int>(i);
    // Records are written field by field from the header as they are. A missing payload is found
    // only after the record's 54-byte header has gone out.
    if (!put_le(out, vlr.reserved)) {
      fprintf(stderr, "ERROR: writing header->vlrs[%d].reserved\n", index);
      return false;
    }
    if (!out.put_bytes(reinterpret_cast<const uint8_t*>(vlr.user_id), 16)) {
      fprintf(stderr, "ERROR: writing header->vlrs[%d].user_id\n", index);
      return false;
    }
    if (!put_le(out, vlr.record_id)) {
      fprintf(stderr, "ERROR: writing header->vlrs[%d].record_id\n", index);
      return false;
    }
    if (!put_le(out, vlr.record_length_after_header)) {
      fprintf(stderr, "ERROR: writing header->vlrs[%d].record_length_after_header\n", index);
      return false;
    }
    if (!out.put_bytes(reinterpret_cast<const uint8_t*>(vlr.description), 32)) {
      fprintf(stderr, "ERROR: writing header->vlrs[%d].description\n", index);
      return false;
    }
    if (vlr.record_length_after_header == 0) continue;
    if (vlr.data == nullptr) {
      fprintf(stderr, "ERROR: there should be %d bytes of data in header->vlrs[%d].data\n",
              vlr.record_length_after_header, index);
      return false;
    }
    if (!out.put_bytes(vlr.data, vlr.record_length_after_header)) {
      fprintf(stderr, "ERROR: writing %d bytes of data from header->vlrs[%d].data\n", vlr.record_length_after_header,
              index);
      return false;
    }
  }

  // The writer's own records follow the caller's in the same order the offset sum counted them.
  if (descriptor && !descriptor->write_vlr(out)) return false;

  if (h.vlr_lastiling) {
    const std::string description = h.vlr_lastiling->get_description();
    if (!put_suite_vlr_header(out, LASvlr_lastiling::user_id, LASvlr_lastiling::record_id,
                              LASvlr_lastiling::payload_bytes, description.c_str())) {
      return false;
    }
    if (!h.vlr_lastiling->write(out)) return false;
  }
  if (h.vlr_lasoriginal) {
    if (!put_suite_vlr_header(out, LASvlr_lasoriginal::user_id, LASvlr_lasoriginal::record_id,
                              LASvlr_lasoriginal::payload_bytes, LASvlr_lasoriginal::description)) {
      return false;
    }
    if (!h.vlr_lasoriginal->write(out)) return false;
  }

  if (h.user_data_after_header_size > 0) {
    if (h.user_data_after_header == nullptr) {
      fprintf(stderr, "ERROR: there should be %d bytes of data in header->user_data_after_header\n",
              static_cast<int>(h.user_data_after_header_size));
      return false;
    }
    if (!out.put_bytes(h.user_data_after_header, h.user_data_after_header_size)) {
      fprintf(stderr, "ERROR: writing %d bytes of data from header->user_data_after_header\n",
              static_cast<int>(h.user_data_after_header_size));
      return false;
    }
  }
  return true;
}

bool LASwriterLAS::write_point(const LASpoint* point) {
  // The item lists are compared only when the point object or its item array differs from the last
  // one checked. Writing the same point repeatedly therefore costs one comparison.
  if (point != checked_point || point->items != checked_items) {
    // The item pointers of the point are used as the file's items: a point
    // with another list would be read beyond its fields.
    if (writer == nullptr || point == nullptr || point->num_items != num_items ||
        !same_items(num_items, point->items, items)) {
      fprintf(stderr, "ERROR: point items do not match the items of the file being written\n");
      return false;
    }
    checked_point = point;
    checked_items = point->items;
  }
  // The count rises before the write, so a point whose write failed is still counted.
  p_count++;
  return writer->write(point->point);
}

bool LASwriterLAS::chunk() { return writer && writer->chunk(); }

bool LASwriterLAS::update_header(const LASheader* header, bool use_inventory, bool update_extra_bytes) {
  if (header == nullptr) {
    fprintf(stderr, "ERROR: header pointer is zero\n");
    return false;
  }
  if (stream == nullptr) {
    fprintf(stderr, "ERROR: stream pointer is zero\n");
    return false;
  }
  // A stream that cannot seek gets a false result. The null sink, which can be reached only as a
  // seekable stream, returns true below with nothing written.
  if (!stream->is_seekable()) {
    fprintf(stderr, "WARNING: stream not seekable. cannot update header.\n");
    return false;
  }
  // The counting sink holds nothing that could be updated, and writing into
  // it would only inflate its count.
  if (!can_patch()) return true;
  ByteStreamOut& out = *stream;
  // Offset 107 holds the legacy point count, followed directly by the five 32-bit counts by
  // return.
  if (!out.seek(header_start_position + 107)) {
    fprintf(stderr, "ERROR: updating header->number_of_point_records\n");
    return false;
  }
  // Only a LAS 1.4 file has 64-bit counts to hold what its legacy counts
  // leave at 0; in older files the legacy counts are the only ones.
  const bool legacy_counts = !writing_new_point_type;
  // With `use_inventory`, counts and bounds come from the writer's inventory. The bounds are
  // converted back to coordinates through the quantizer copied at open.
  if (use_inventory) {
    const uint64_t count = static_cast<uint64_t>(inventory.extended_number_of_point_records);
    const uint32_t number = legacy_counts ? legacy_count(count, true) : 0;
    if (!put_le(out, number)) {
      fprintf(stderr, "ERROR: updating inventory.number_of_point_records\n");
      return false;
    }
    npoints = inventory.extended_number_of_point_records;
    for (int i = 0; i < 5; i++) {
      const uint64_t by_return = static_cast<uint64_t>(inventory.extended_number_of_points_by_return[i + 1]);
      const uint32_t value = legacy_counts ? legacy_count(by_return, false) : 0;
      if (!put_le(out, value)) {
        fprintf(stderr, "ERROR: updating inventory.number_of_points_by_return[%d]\n", i);
        return false;
      }
    }
    // Offset 179 holds six doubles in the order max X, min X, max Y, min Y, max Z, min Z, ending
    // at 227.
    if (!out.seek(header_start_position + 179)) {
      fprintf(stderr, "ERROR: updating inventory.max_X\n");
      return false;
    }
    const struct {
      const char* name;
      double value;
    } bounds[] = {
        {"max_X", quantizer.get_x(inventory.max_X)}, {"min_X", quantizer.get_x(inventory.min_X)},
        {"max_Y", quantizer.get_y(inventory.max_Y)}, {"min_Y", quantizer.get_y(inventory.min_Y)},
        {"max_Z", quantizer.get_z(inventory.max_Z)}, {"min_Z", quantizer.get_z(inventory.min_Z)},
    };
    for (const auto& b : bounds) {
      if (!put_le(out, b.value)) {
        fprintf(stderr, "ERROR: updating inventory.%s\n", b.name);
        return false;
      }
    }
    if (version_minor >= 4) {
      // The 64-bit count sits at 247, followed by fifteen 64-bit counts by return.
      if (!out.seek(header_start_position + 247) || !put_le(out, count)) {
        fprintf(stderr, "ERROR: updating header->extended_number_of_point_records\n");
        return false;
      }
      for (int i = 0; i < 15; i++) {
        if (!put_le(out, static_cast<uint64_t>(inventory.extended_number_of_points_by_return[i + 1]))) {
          fprintf(stderr, "ERROR: updating header->extended_number_of_points_by_return[%d]\n", i);
          return false;
        }
      }
    }
  } else {
    // Without the inventory, the header's own legacy counts and bounds are written, or zeros in
    // their place for the new point types.
    if (!put_le(out, legacy_counts ? header->number_of_point_records : uint32_t(0))) {
      fprintf(stderr, "ERROR: updating header->number_of_point_records\n");
      return false;
    }
    npoints = static_cast<int64_t>(header->get_number_of_point_records());
    for (int i = 0; i < 5; i++) {
      if (!put_le(out, legacy_counts ? header->number_of_points_by_return[i] : uint32_t(0))) {
        fprintf(stderr, "ERROR: updating header->number_of_points_by_return[%d]\n", i);
        return false;
      }
    }
    if (!out.seek(header_start_position + 179)) {
      fprintf(stderr, "ERROR: updating header->max_x\n");
      return false;
    }
    const struct {
      const char* name;
      double value;
    } bounds[] = {
        {"max_x", header->max_x}, {"min_x", header->min_x}, {"max_y", header->max_y},
        {"min_y", header->min_y}, {"max_z", header->max_z}, {"min_z", header->min_z},
    };
    for (const auto& b : bounds) {
      if (!put_le(out, b.value)) {
        fprintf(stderr, "ERROR: updating header->%s\n", b.name);
        return false;
      }
    }
    if (version_minor >= 3) {
      if (header->start_of_waveform_data_packet_record != 0 && !internal_waveforms) {
        fprintf(stderr, "WARNING: header->start_of_waveform_data_packet_record is %" PRId64 ". writing 0 instead.\n",
                static_cast<int64_t>(header->start_of_waveform_data_packet_record));
      }
      // This lands at 227, right after the bounds. The waveform start is always reset to 0, and
      // `write_evlrs` sets a kept one later.
      if (!put_le(out, uint64_t(0))) {
        fprintf(stderr, "ERROR: updating start_of_waveform_data_packet_record\n");
        return false;
      }
    }
    if (version_minor >= 4) {
      // The extended records written at close are those of this header.
      start_of_first_extended_variable_length_record = header->start_of_first_extended_variable_length_record;
      number_of_extended_variable_length_records = header->number_of_extended_variable_length_records;
      evlrs = header->evlrs;
      if (!out.seek(header_start_position + 235) || !put_le(out, start_of_first_extended_variable_length_record)) {
        fprintf(stderr, "ERROR: updating header->start_of_first_extended_variable_length_record\n");
        return false;
      }
      if (!put_le(out, number_of_extended_variable_length_records)) {
        fprintf(stderr, "ERROR: updating header->number_of_extended_variable_length_records\n");
        return false;
      }
      if (!put_le(out, header->get_extended_number_of_point_records())) {
        fprintf(stderr, "ERROR: updating header->extended_number_of_point_records\n");
        return false;
      }
      for (int i = 0; i < 15; i++) {
        if (!put_le(out, header->get_extended_number_of_points_by_return(i + 1))) {
          fprintf(stderr, "ERROR: updating header->extended_number_of_points_by_return[%d]\n", i);
          return false;
        }
      }
    }
  }
  // Writing must resume at the end of the file, since the next points and the extended records are
  // appended there.
  if (!out.seek_end()) {
    fprintf(stderr, "ERROR: cannot seek to the end of the stream\n");
    return false;
  }

  // The extra bytes record is found as the first "LASF_Spec" record with ID 4 in this header's
  // list. Its position is summed from `header_size` and the records before it, so it is right only
  // if those match the records written at open. Only its payload is rewritten.
  if (update_extra_bytes && header->number_attributes > 0) {
    int64_t position = header_start_position + header_size;
    uint32_t i = 0;
    for (; i < header->number_of_variable_length_records; i++) {
      const LASvlr& vlr = header->vlrs[i];
      if (vlr.has_user_id("LASF_Spec") && vlr.record_id == 4) break;
      position += LASvlr::header_bytes + vlr.record_length_after_header;
    }
    if (i == header->number_of_variable_length_records) {
      fprintf(stderr, "WARNING: could not find extra bytes VLR for update\n");
    } else {
      const LASvlr& vlr = header->vlrs[i];
      if (vlr.data && (!out.seek(position + LASvlr::header_bytes) ||
                       !out.put_bytes(vlr.data, vlr.record_length_after_header) || !out.seek_end())) {
        fprintf(stderr, "ERROR: writing %d bytes of data from header->vlrs[%d].data\n", vlr.record_length_after_header,
                static_cast<int>(i));
        return false;
      }
    }
  }
  return true;
}

// The extended records are appended after the points, and the start of the first is remembered.
// The header's start field is patched only when it differs and the stream can be patched. The same
// applies to the start of a kept waveform record. Both values are relative to
// `header_start_position`: with the header at 0 and points ending at 5000, the start written is
// 5000.
bool LASwriterLAS::write_evlrs() {
  ByteStreamOut& out = *sink();
  const int64_t position = out.tell();
  int64_t waveform_position = -1;
  for (uint32_t i = 0; i < number_of_extended_variable_length_records; i++) {
    const LASevlr& evlr = evlrs[i];
    const int index = static_cast<int>(i);
    // Only the first waveform record is taken as the waveform start, and only when the header had
    // internal waveforms.
    if (internal_waveforms && waveform_position < 0 && evlr.has_user_id("LASF_Spec") && evlr.record_id == 65535) {
      waveform_position = out.tell();
    }
    if (!put_le(out, evlr.reserved)) {
      fprintf(stderr, "ERROR: writing evlrs[%d].reserved\n", index);
      return false;
    }
    if (!out.put_bytes(reinterpret_cast<const uint8_t*>(evlr.user_id), 16)) {
      fprintf(stderr, "ERROR: writing evlrs[%d].user_id\n", index);
      return false;
    }
    if (!put_le(out, evlr.record_id)) {
      fprintf(stderr, "ERROR: writing evlrs[%d].record_id\n", index);
      return false;
    }
    if (!put_le(out, evlr.record_length_after_header)) {
      fprintf(stderr, "ERROR: writing evlrs[%d].record_length_after_header\n", index);
      return false;
    }
    if (!out.put_bytes(reinterpret_cast<const uint8_t*>(evlr.description), 32)) {
      fprintf(stderr, "ERROR: writing evlrs[%d].description\n", index);
      return false;
    }
    if (evlr.record_length_after_header == 0) continue;
    if (evlr.data == nullptr) {
      fprintf(stderr, "ERROR: there should be %" PRIu64 " bytes of data in evlrs[%d].data\n",
              evlr.record_length_after_header, index);
      return false;
    }
    // Extended payloads can exceed 32 bits, so they go out in pieces.
    if (!put_payload(out, evlr.data, evlr.record_length_after_header)) {
      fprintf(stderr, "ERROR: writing %" PRIu64 " bytes of data from evlrs[%d].data\n", evlr.record_length_after_header,
              index);
      return false;
    }
  }
  const uint64_t start = static_cast<uint64_t>(position - header_start_position);
  if (start != start_of_first_extended_variable_length_record && can_patch()) {
    if (!out.seek(header_start_position + 235) || !put_le(out, start) || !out.seek_end()) {
      fprintf(stderr, "ERROR: updating header->start_of_first_extended_variable_length_record\n");
      return false;
    }
  }
  if (waveform_position >= 0 && can_patch()) {
    const uint64_t waveforms = static_cast<uint64_t>(waveform_position - header_start_position);
    if (!out.seek(header_start_position + 227) || !put_le(out, waveforms) || !out.seek_end()) {
      fprintf(stderr, "ERROR: updating header->start_of_waveform_data_packet_record\n");
      return false;
    }
  }
  return true;
}

int64_t LASwriterLAS::close(bool update_npoints) {
  // After a failed open nothing more goes into the stream.
  bool ok = opened;
  opened = false;
  // A mismatch warns unless the expected count was 0 and will be patched.
  if (ok && p_count != npoints && (npoints != 0 || !update_npoints)) {
    fprintf(stderr, "WARNING: written %" PRId64 " points but expected %" PRId64 " points\n", p_count, npoints);
  }
  if (writer) {
    // The chunk writer must finish before the extended records, which go after the last point.
    if (ok && !writer->done()) {
      fprintf(stderr, "ERROR: writing %" PRId64 " points\n", p_count);
      ok = false;
    }
    writer.reset();
  }
  if (ok && stream && writing_las_1_4 && number_of_extended_variable_length_records > 0) {
    if (evlrs == nullptr) {
      fprintf(stderr, "ERROR: there should be %u records in evlrs\n", number_of_extended_variable_length_records);
      ok = false;
    } else {
      ok = write_evlrs();
    }
  }
  // The counts are patched only when they differ. New point types keep 0 in the legacy field, and
  // LAS 1.4 also gets the 64-bit count at 247.
  if (ok && stream && update_npoints && npoints != p_count) {
    if (can_patch()) {
      const uint32_t number = writing_new_point_type ? 0 : legacy_count(static_cast<uint64_t>(p_count), false);
      bool patched = stream->seek(header_start_position + 107) && put_le(*stream, number);
      if (patched && writing_las_1_4) {
        patched = stream->seek(header_start_position + 247) && put_le(*stream, static_cast<uint64_t>(p_count));
      }
      if (!patched || !stream->seek_end()) {
        fprintf(stderr, "ERROR: updating header->number_of_point_records\n");
        ok = false;
      }
    } else if (!stream->is_seekable()) {
      fprintf(stderr, "WARNING: stream not seekable. cannot update header from %" PRId64 " to %" PRId64 " points.\n",
              npoints, p_count);
    }
  }
  int64_t bytes = 0;
  if (stream) {
    // The byte total is measured through `sink()` before the counting wrapper, which points at
    // `stream`, is dropped ahead of the stream's deletion.
    bytes = sink()->tell() - header_start_position;
    counting.reset();
    if (delete_stream) delete stream;
    stream = nullptr;
  }
  // A write that failed inside the stdio buffer shows only here.
  bool written = true;
  // A named file is closed by its owner. A caller's FILE is only flushed and checked for a stream
  // error.
  if (named_file.get_file() != nullptr) {
    written = named_file.close();
  } else if (caller_file != nullptr) {
    written = fflush(caller_file) == 0 && ferror(caller_file) == 0;
  }
  caller_file = nullptr;
  if (!written) {
    fprintf(stderr, "ERROR: output '%s' could not be written completely\n", output_name.c_str());
    ok = false;
  }
  // The named file is committed only when every step succeeded. Otherwise it is discarded.
  if (ok && !named_file.commit()) ok = false;
  if (!ok) named_file.discard();
  // `npoints` keeps the written count after close, and the return value is the byte count, or 0 on
  // any failure.
  npoints = p_count;
  p_count = 0;
  return ok ? bytes : 0;
}

void LASwriterLAS::discard() {
  opened = false;
  // Nothing more goes out: the codecs are dropped without ending their
  // chunk, the stream without being written to.
  writer.reset();
  counting.reset();
  // The counting wrapper is dropped before the stream it points to is deleted.
  if (stream && delete_stream) delete stream;
  stream = nullptr;
  caller_file = nullptr;
  named_file.discard();
  npoints = p_count;
  p_count = 0;
}
