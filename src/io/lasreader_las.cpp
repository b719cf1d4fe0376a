/*
 * Opens LAS and qopack-compressed point files from a path, a FILE or a byte stream, reads the
 * header, its variable length records and the extended records at the end of the file, and then
 * hands the stream to a chunk reader that delivers the points one by one. The stream's size, when
 * it can be seeked, bounds every announced length, so damaged counts and lengths are cut short or
 * ignored with a warning instead of causing huge allocations. Records the suite handles itself
 * (qopack, tiling, original bounds, the spatial index) are taken out of the record lists, and
 * recognised projection, classification, extra-bytes and wave-packet records are linked into
 * header pointers. Once a read fails, the reader stays failed until a seek, and the file is noted
 * as incomplete. The rescale and reoffset subclasses change the header's scale factors or offsets
 * after opening and convert each point's integer coordinates as it is read.
 */
#include "io/lasreader_las.h"

#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "compression/laschunkreader.h"
#include "compression/qopack.h"
#include "index/lasindex.h"
#include "io/bytestreamin_descriptor.h"
#include "las/bytestreamin.h"
#include "las/bytestreamin_array.h"
#include "las/bytestreamin_file.h"
#include "las/lasheader_layout.h"

namespace {

// A file stream that closes its file.
class OwnFileStream : public ByteStreamInFileLE {
 public:
  // Takes ownership of `own` and closes it when destroyed; the worker threads of a qopack file
  // each read through one of these.
  explicit OwnFileStream(FILE* own) : ByteStreamInFileLE(own) {}
  ~OwnFileStream() override { fclose(file); }
  OwnFileStream(const OwnFileStream&) = delete;
  OwnFileStream& operator=(const OwnFileStream&) = delete;
};

// Payloads are read in steps of this many bytes when the stream cannot tell
// how much it holds, so that a bogus length costs at most one step of memory
// beyond what the stream really delivers.
constexpr uint32_t payload_read_step = 1 << 20;
// Extended records above this size (waveform data) are skipped rather than
// held in memory.
constexpr uint64_t max_evlr_payload_bytes = uint64_t(1) << 30;

// Reads exactly `bytes` raw bytes; the stream reports a short read by throwing an int, which
// becomes false here.
bool get_raw(ByteStreamIn& in, void* destination, uint32_t bytes) {
  try {
    in.get_bytes(static_cast<uint8_t*>(destination), bytes);
  } catch (int) {
    return false;
  }
  return true;
}

// Reads a 1, 2, 4 or 8 byte little-endian field straight into the bytes of `value`, whatever its
// type, so signed, unsigned and floating fields all use the same path.
template <typename T>
bool get_le(ByteStreamIn& in, T& value) {
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "fixed-width field");
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&value);
  try {
    if constexpr (sizeof(T) == 1) {
      *bytes = static_cast<uint8_t>(in.get_byte());
    } else if constexpr (sizeof(T) == 2) {
      in.get_16bits_le(bytes);
    } else if constexpr (sizeof(T) == 4) {
      in.get_32bits_le(bytes);
    } else {
      in.get_64bits_le(bytes);
    }
  } catch (int) {
    return false;
  }
  return true;
}

// Reads `size` bytes into a new malloc'ed buffer that carries one extra zero
// byte, so that text payloads (WKT, GeoAscii) are always terminated. When the
// stream can tell how many bytes remain (`remaining` >= 0) a longer request
// fails before anything is allocated; otherwise the buffer grows in steps as
// the bytes arrive. False (and null) when the bytes are not there.
bool read_payload(ByteStreamIn& in, uint64_t size, int64_t remaining, uint8_t*& data) {
  // The output is nulled first so that a caller never sees a stale pointer after a failure.
  data = nullptr;
  // With a known stream size, a length longer than what is left fails before any memory is spent.
  if (remaining >= 0 && size > static_cast<uint64_t>(remaining)) return false;
  // Keeps size + 1 from wrapping around in the allocations below.
  if (size >= SIZE_MAX) return false;
  // Example for an unknown size and a claimed 3,000,000 bytes: the first block holds 1,048,576
  // bytes, then it grows to 2,097,152 and then to 3,000,000, and the last read takes the remaining
  // 902,848 bytes.
  const uint64_t first = remaining >= 0 ? size : std::min<uint64_t>(size, payload_read_step);
  uint8_t* buffer = static_cast<uint8_t*>(malloc(first + 1));
  if (buffer == nullptr) return false;
  uint64_t done = 0;
  uint64_t allocated = first;
  while (done < size) {
    // The buffer only grows after every byte already allocated has been filled, so a stream that
    // ends early has cost at most one step beyond what it delivered.
    if (done == allocated) {
      allocated = std::min<uint64_t>(size, allocated + payload_read_step);
      uint8_t* grown = static_cast<uint8_t*>(realloc(buffer, allocated + 1));
      if (grown == nullptr) {
        free(buffer);
        return false;
      }
      buffer = grown;
    }
    // Each read stays within the allocated part and never takes more than one step, which also
    // keeps the count inside the 32 bits that get_raw takes.
    const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(allocated - done, payload_read_step));
    if (!get_raw(in, buffer + done, step)) {
      free(buffer);
      return false;
    }
    done += step;
  }
  // The extra byte that was allocated beyond `size` holds the terminator.
  buffer[size] = 0;
  data = buffer;
  return true;
}

// Skips `size` bytes by reading them (the stream may not seek).
bool skip_payload(ByteStreamIn& in, uint64_t size) {
  // Reads through a fixed 4 KB buffer, so even a large skip needs no allocation.
  uint8_t scratch[4096];
  while (size > 0) {
    const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(size, sizeof(scratch)));
    if (!get_raw(in, scratch, step)) return false;
    size -= step;
  }
  return true;
}

// Half away from zero into 32 bits, saturating.
int32_t round_coordinate(double v) {
  // Example: 2147483648.6 rounds to 2147483649, which is above INT32_MAX, so the result is
  // INT32_MAX.
  const int64_t r = LASquantizer::round64(v);
  if (r < INT32_MIN) return INT32_MIN;
  if (r > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(r);
}

// Grows a malloc'ed record array to hold at least `needed` entries, at most
// `limit`. False when it cannot.
template <typename Record>
bool grow_records(Record*& records, uint32_t& capacity, uint32_t needed, uint32_t limit) {
  if (needed <= capacity) return true;
  // Doubling from 16 keeps the number of reallocations logarithmic. Near the top of the range it
  // saturates at UINT32_MAX rather than wrapping.
  uint32_t next = capacity ? capacity : 16;
  while (next < needed) next = next > UINT32_MAX / 2 ? UINT32_MAX : next * 2;
  // Example: capacity 0, needed 1 and limit 3 give 16 from the doubling, cut down to 3, so a
  // header that announces many records but has room for only a few gets only a few slots.
  if (next > limit) next = limit;
  // realloc keeps the entries filled so far; on failure the old array and capacity are left
  // unchanged.
  Record* grown = static_cast<Record*>(realloc(records, sizeof(Record) * static_cast<size_t>(next)));
  if (grown == nullptr) return false;
  records = grown;
  capacity = next;
  return true;
}

// What the records of the two lists have in common, for the classification.
struct RecordView {
  // Not terminated; every comparison below is bounded to 16 bytes.
  const char* user_id;  // 16 bytes
  uint16_t record_id;
  uint64_t length;
  uint8_t* data;
};

// Links a kept record into the header's recognised pointers and warns about
// what looks wrong, in the wording of the list it came from.
void classify_record(LASheader& header, const RecordView& r, bool extended) {
  // Only the wording of the messages depends on `extended`; both lists link into the same header
  // pointers, so a later record replaces an earlier one after the warning.
  const char* records = extended ? "extended variable length records" : "variable length records";
  // The projection records are linked by pointing into the payload itself, so the header pointers
  // stay valid only while the record's data does.
  if (strncmp(r.user_id, "LASF_Projection", 16) == 0) {
    if (r.data == nullptr) {
      if (extended) {
        fprintf(stderr, "WARNING: no payload for LASF_Projection EVLR with record_id %d.\n", r.record_id);
      } else {
        fprintf(stderr, "WARNING: no payload for LASF_Projection VLR with record_id %d.\n", r.record_id);
      }
      return;
    }
    switch (r.record_id) {
      case 2111:
        if (header.vlr_geo_ogc_wkt_math) fprintf(stderr, "WARNING: %s contain more than one WKT OGC MATH TRANSFORM\n", records);
        header.vlr_geo_ogc_wkt_math = reinterpret_cast<char*>(r.data);
        return;
      case 2112:
        if (header.vlr_geo_ogc_wkt) fprintf(stderr, "WARNING: %s contain more than one WKT OGC COORDINATE SYSTEM\n", records);
        header.vlr_geo_ogc_wkt = reinterpret_cast<char*>(r.data);
        return;
      case 34735: {
        if (header.vlr_geo_keys) fprintf(stderr, "WARNING: %s contain more than one GeoKeyDirectoryTag\n", records);
        const char* keys = extended ? "evlr_geo_keys" : "vlr_geo_keys";
        // The key entries are read through vlr_geo_key_entries by number_of_keys,
        // so a directory longer than its payload is not linked.
        LASvlr_geo_keys head = {};
        // The directory head is copied out instead of read in place, so a payload shorter than the
        // head is never read past its end.
        if (r.length >= sizeof(head)) memcpy(&head, r.data, sizeof(head));
        // Each key entry and the head take 8 bytes. Example: 4 keys need at least 8 * (4 + 1) = 40
        // bytes of payload.
        if (r.length < sizeof(head) || r.length < 8 * (uint64_t(head.number_of_keys) + 1)) {
          fprintf(stderr, "WARNING: GeoKeyDirectoryTag of %" PRIu64 " bytes is too short for its %d keys. ignoring it.\n",
                  r.length, head.number_of_keys);
          // Both pointers are cleared, so an earlier valid directory is unlinked together with the
          // rejected one.
          header.vlr_geo_keys = nullptr;
          header.vlr_geo_key_entries = nullptr;
          return;
        }
        header.vlr_geo_keys = reinterpret_cast<LASvlr_geo_keys*>(r.data);
        // The key entries start right after the 8-byte head.
        header.vlr_geo_key_entries = reinterpret_cast<LASvlr_key_entry*>(r.data + 8);
        if (head.key_directory_version != 1) {
          fprintf(stderr, "WARNING: wrong %s->key_directory_version: %d != 1\n", keys, head.key_directory_version);
        }
        if (head.key_revision != 1) {
          fprintf(stderr, "WARNING: wrong %s->key_revision: %d != 1\n", keys, head.key_revision);
        }
        if (head.minor_revision != 0) {
          fprintf(stderr, "WARNING: wrong %s->minor_revision: %d != 0\n", keys, head.minor_revision);
        }
        return;
      }
      case 34736:
        if (header.vlr_geo_double_params) {
          fprintf(stderr, "WARNING: %s contain more than one %s\n", records,
                  extended ? "GeoF64ParamsTag" : "GeoDoubleParamsTag");
        }
        header.vlr_geo_double_params = reinterpret_cast<double*>(r.data);
        return;
      case 34737:
        if (header.vlr_geo_ascii_params) fprintf(stderr, "WARNING: %s contain more than one GeoAsciiParamsTag\n", records);
        header.vlr_geo_ascii_params = reinterpret_cast<char*>(r.data);
        return;
      default:
        if (extended) {
          fprintf(stderr, "WARNING: unknown LASF_Projection EVLR with record_id %d.\n", r.record_id);
        } else {
          fprintf(stderr, "WARNING: unknown LASF_Projection VLR with record_id %d.\n", r.record_id);
        }
        return;
    }
  }
  if (strncmp(r.user_id, "LASF_Spec", 16) == 0) {
    if (r.data == nullptr) {
      fprintf(stderr, "WARNING: no payload for LASF_Spec (not specification-conform).\n");
      return;
    }
    // Record 0 is the classification lookup, record 4 the extra bytes descriptors, and records 100
    // to 354 the wave packet descriptors.
    if (r.record_id == 0) {
      if (header.vlr_classification) fprintf(stderr, "WARNING: %s contain more than one ClassificationLookup\n", records);
      header.vlr_classification = reinterpret_cast<LASvlr_classification*>(r.data);
    } else if (r.record_id == 4) {
      // Any trailing bytes that do not fill a whole descriptor are left out of the count.
      const uint64_t count = r.length / sizeof(LASattribute);
      if (count > static_cast<uint64_t>(LASattributer::max_attributes) ||
          !header.init_attributes(static_cast<int32_t>(count), reinterpret_cast<const LASattribute*>(r.data))) {
        fprintf(stderr, "WARNING: cannot use the %" PRIu64 " extra bytes descriptors\n", count);
        return;
      }
      for (int32_t i = 0; i < header.number_attributes; i++) {
        const LASattribute& a = header.attributes[i];
        // Types above 10 are only warned about, not rejected.
        if (a.data_type > 10) {
          fprintf(stderr, "WARNING: data type %d of attribute %d ('%.32s') is deprecated\n", a.data_type, i, a.name);
        }
      }
    } else if (r.record_id >= 100 && r.record_id <= 354) {
      // Record ids 100 to 354 map to descriptor indices 1 to 255, so the index fits into the
      // uint8_t passed below.
      const int index = r.record_id - 99;
      if (header.vlr_wave_packet_descr && header.vlr_wave_packet_descr[index]) {
        if (extended) {
          fprintf(stderr, "WARNING: extended variable length records defines wave packet descr %d more than once\n", index);
        } else {
          fprintf(stderr, "WARNING: variable length records defines wave packet descr %d more than once\n", index);
        }
      }
      if (r.length != LASvlr_wave_packet_descr::payload_bytes) {
        fprintf(stderr, "WARNING: variable length record payload for wave packet descr %d is %d instead of 26 bytes\n",
                index, static_cast<int>(r.length));
      }
      // A shorter payload cannot be viewed as a descriptor.
      if (r.length < LASvlr_wave_packet_descr::payload_bytes) return;
      auto* descr = reinterpret_cast<LASvlr_wave_packet_descr*>(r.data);
      if (!header.set_wave_packet_descr(static_cast<uint8_t>(index), descr)) return;
      // The checks below only warn; the descriptor stays linked whatever they find.
      const int bits = descr->get_bits_per_sample();
      if (bits != 8 && bits != 16) {
        fprintf(stderr, "WARNING: bits per sample for wave packet descr %d is %d instead of 8 or 16\n", index, bits);
      }
      const uint32_t samples = descr->get_number_of_samples();
      if (samples == 0) {
        fprintf(stderr, "WARNING: number of samples for wave packet descr %d is zero\n", index);
      } else if (samples > 8096) {
        fprintf(stderr, "WARNING: number of samples of %u for wave packet descr %d is with unusually large\n", samples,
                index);
      }
      if (descr->get_temporal_spacing() == 0) {
        fprintf(stderr, "WARNING: temporal spacing for wave packet descr %d is zero\n", index);
      }
    }
  }
}

// Compares the 16-byte, possibly unterminated user id field with a known name.
bool is_user_id(const char* user_id, const char* name) { return strncmp(user_id, name, 16) == 0; }

}  // namespace

LASreaderLAS::LASreaderLAS() = default;

LASreaderLAS::~LASreaderLAS() { release(); }

void LASreaderLAS::release() {
  // Only closes when the reader holds something, so calling it on a fresh or already closed reader
  // does nothing.
  if (reader || stream || file || file_name) close(true);
}

const char* LASreaderLAS::get_display_name() const {
  if (file_name) return file_name;
  // Used in every message; a reader opened from a FILE or a stream has no name.
  return file_is_stdin ? "stdin" : "stream";
}

bool LASreaderLAS::open(const char* name, int32_t io_buffer_size, bool peek_only, uint32_t decompress_selective) {
  if (name == nullptr) {
    fprintf(stderr, "ERROR: file name pointer is zero\n");
    return false;
  }
  // Whatever an earlier open left is closed first, so one object can be opened again and again.
  release();
  FILE* opened = fopen(name, "rb");
  if (opened == nullptr) {
    fprintf(stderr, "ERROR: cannot open file '%s' for read\n", name);
    return false;
  }
  file = opened;
  file_is_stdin = false;
  file_name = strdup(name);
  // A buffer size of zero or less passes 0 to setvbuf, which leaves the size to the C library.
  if (setvbuf(file, nullptr, _IOFBF, io_buffer_size > 0 ? static_cast<size_t>(io_buffer_size) : 0) != 0) {
    fprintf(stderr, "WARNING: setvbuf() failed with buffer size %d\n", io_buffer_size);
  }
  // The ByteStreamIn created here belongs to this reader and is deleted by close(true).
  delete_stream = true;
  // A regular file is read through its descriptor (no stdio copy, exact
  // reads after a seek); anything else, such as a named pipe, through stdio.
  struct stat status;
  ByteStreamIn* in = nullptr;
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode)) {
    in = new ByteStreamInDescriptor(fileno(file));
  } else {
    in = new ByteStreamInFileLE(file);
  }
  if (!open(in, peek_only, decompress_selective)) return false;
  // The thread count is only set after a successful open, because the format is known only once
  // the qopack record has been read.
  if (reader && get_format() == format_qpk && LASchunkReader::get_default_threads() > 1) {
    // Workers read the chunks through their own handles on the file.
    std::string path = name;
    // Each worker gets a factory that opens the path again, so the threads never share a file
    // position; a failed fopen returns null to the chunk reader.
    reader->set_threads(LASchunkReader::get_default_threads(), [path]() -> std::unique_ptr<ByteStreamIn> {
      FILE* own = fopen(path.c_str(), "rb");
      if (own == nullptr) return nullptr;
      return std::make_unique<OwnFileStream>(own);
    });
  }
  return true;
}

bool LASreaderLAS::open(FILE* opened, bool peek_only, uint32_t decompress_selective) {
  if (opened == nullptr) {
    fprintf(stderr, "ERROR: file pointer is zero\n");
    return false;
  }
  release();
  // POSIX streams have no text mode, so standard input needs no switch.
  file_is_stdin = opened == stdin;
  // Standard input gets every selection bit set, whatever the caller asked for.
  if (file_is_stdin) decompress_selective = 0xFFFFFFFF;
  delete_stream = true;
  return open(new ByteStreamInFileLE(opened), peek_only, decompress_selective);
}

bool LASreaderLAS::read_header_fields(ByteStreamIn& in, LASheaderPart part) {
  // Each field of the given header part is read straight into the header member that the layout
  // table names, in the table's order.
  return for_each_lasheader_field(part, [&](const auto& field, uint32_t) {
    using Field = std::decay_t<decltype(field)>;
    auto& value = header.*field.member;
    if constexpr (Field::kind == LASheaderFieldKind::numbers) {
      // Array fields, such as the counts per return, are read element by element so that the
      // message can name the element that failed.
      for (int i = 0; i < static_cast<int>(std::extent_v<typename Field::type>); i++) {
        if (get_le(in, value[i])) continue;
        // The legacy counts have always been named with the index after a
        // space, the LAS 1.4 counts with the index in brackets.
        if (field.part == LASheaderPart::las_1_0) {
          fprintf(stderr, "ERROR: reading header.%s %d\n", field.name, i);
        } else {
          fprintf(stderr, "ERROR: reading header.%s[%d]\n", field.name, i);
        }
        return false;
      }
      return true;
    } else {
      bool read = false;
      if constexpr (Field::kind == LASheaderFieldKind::bytes) {
        read = get_raw(in, value, Field::bytes);
      } else {
        read = get_le(in, value);
      }
      if (!read) fprintf(stderr, "ERROR: reading header.%s\n", field.name);
      return read;
    }
  });
}

bool LASreaderLAS::open(ByteStreamIn* in, bool peek_only, uint32_t decompress_selective) {
  if (in == nullptr) {
    fprintf(stderr, "ERROR: ByteStreamIn* pointer is zero\n");
    return false;
  }
  // A stream handed over by a caller replaces whatever an earlier open left.
  if (stream && stream != in && delete_stream) delete stream;
  reader.reset();
  stream = in;
  // Every piece of state from a previous file is reset before any byte is read, so a failed open
  // leaves no mix of two files.
  header.clean();
  point.clean();
  npoints = 0;
  p_count = 0;
  checked_end = false;
  failed = false;
  incomplete_inputs.clear();
  // An index belongs to the file it came with.
  set_index(nullptr);

  // The stream's size bounds every length read from it.
  stream_size = -1;
  // A seekable stream is measured by seeking to its end and then back; for other streams
  // stream_size stays -1 and lengths cannot be checked ahead of time.
  if (in->is_seekable()) {
    const int64_t start = in->tell();
    if (in->seek_end(0)) stream_size = in->tell();
    if (!in->seek(start)) {
      fprintf(stderr, "ERROR: cannot seek in '%s'\n", get_display_name());
      return false;
    }
  }
  // Gives the bytes left from the current position, -1 when unknown, and never a negative count.
  auto remaining = [&]() -> int64_t { return stream_size < 0 ? -1 : std::max<int64_t>(0, stream_size - in->tell()); };

  if (!read_header_fields(*in, LASheaderPart::las_1_0)) return false;
  // The version, sizes and other 1.0 fields must pass the header's check before the later parts
  // are read.
  if (!header.check()) return false;

  uint32_t header_bytes_read = LASheader::header_size_10;
  // A 1.3 or 1.4 header that is too short for the 1.3 field only gets a warning, and that field is
  // then not read; a 1.4 header must hold all the 1.4 fields.
  if (header.version_major == 1 && (header.version_minor == 3 || header.version_minor == 4)) {
    if (header.header_size < LASheader::header_size_13) {
      fprintf(stderr, "WARNING: for LAS 1.%d header_size should at least be 235 but it is only %d\n",
              header.version_minor, header.header_size);
    } else {
      if (!read_header_fields(*in, LASheaderPart::las_1_3)) return false;
      header_bytes_read = LASheader::header_size_13;
    }
  }
  if (header.version_major == 1 && header.version_minor == 4) {
    if (header.header_size < LASheader::header_size_14) {
      fprintf(stderr, "ERROR: for LAS 1.%d header_size should at least be 375 but it is only %d\n",
              header.version_minor, header.header_size);
      return false;
    }
    if (!read_header_fields(*in, LASheaderPart::las_1_4)) return false;
    header_bytes_read = LASheader::header_size_14;
  }

  // Header bytes beyond the known fields are kept as user data so that they can be written again.
  if (header.header_size > header_bytes_read) {
    const uint32_t size = header.header_size - header_bytes_read;
    if (!read_payload(*in, size, remaining(), header.user_data_in_header)) {
      fprintf(stderr, "ERROR: reading %d bytes of data into header.user_data_in_header\n", static_cast<int>(size));
      return false;
    }
    header.user_data_in_header_size = size;
  }

  // Counting happens before the records are read, while offset_to_point_data still has its stored
  // value; only a full open prints the warning about an impossible count.
  count_points(!peek_only);
  p_count = 0;
  // Decided here, before the records change the header, because the check compares the stored
  // record count and offset.
  bare_and_whole = is_bare_whole_file();

  if (peek_only) {
    // Peeking gives only the header, with the compression bit cleared so that the point type reads
    // as plain LAS.
    header.point_data_format &= 0x7F;
    return true;
  }

  // read_vlrs lowers offset_to_point_data for each record it removes, so the stored value is kept
  // to measure where the records end.
  const uint32_t original_offset = header.offset_to_point_data;
  bool vlrs_lost = false;
  if (!read_vlrs(*in, original_offset, vlrs_lost)) return false;

  // The extended records are read by seeking to their start, which is why a stream that cannot
  // seek has to do without them.
  if (header.version_major == 1 && header.version_minor == 4 && header.number_of_extended_variable_length_records) {
    if (in->is_seekable()) {
      if (!read_evlrs(*in)) return false;
    } else {
      fprintf(stderr, "WARNING: LAS %d.%d file has %d EVLRs but stream is not seekable ...\n", header.version_major,
              header.version_minor, static_cast<int>(header.number_of_extended_variable_length_records));
      // Nothing was read, so the header must not claim records it lacks.
      header.number_of_extended_variable_length_records = 0;
    }
  }

  if (header.qopack && !header.qopack->check(header.point_data_record_length)) {
    fprintf(stderr, "ERROR: %s\n", header.qopack->get_error());
    return false;
  }

  // The top two bits of the point type mark compressed points, which cannot be decoded without the
  // qopack record.
  if (header.point_data_format & 0xC0) {
    if (!header.qopack) {
      if (vlrs_lost) {
        fprintf(stderr, "ERROR: your QPK file has corruptions in the LAS header resulting in\n");
        fprintf(stderr, "ERROR: the qopack VLR being lost. maybe your download failed?\n");
      } else {
        fprintf(stderr, "ERROR: this file was compressed with an experimental version of qopack\n");
      }
      return false;
    }
    header.point_data_format &= 0x7F;
  }

  // The point reader becomes the reader's only once it stands at the points.
  auto points = std::make_unique<LASchunkReader>(decompress_selective);
  bool initialised;
  if (header.qopack) {
    // With qopack, the point layout comes from the record's item list; otherwise it comes from the
    // point type and record length.
    initialised = point.init(&header, header.qopack->num_items, header.qopack->items, &header);
  } else {
    initialised = point.init(&header, header.point_data_format, header.point_data_record_length, &header);
  }
  if (!initialised) return false;

  bool set_up;
  if (header.qopack) {
    set_up = points->setup(header.qopack->num_items, header.qopack->items, header.qopack.get());
  } else {
    set_up = points->setup(point.num_items, point.items);
  }
  if (!set_up) {
    if (header.qopack) {
      fprintf(stderr, "ERROR: point type %d of size %d not supported (with Qopack)\n", header.point_data_format,
              header.point_data_record_length);
    } else {
      fprintf(stderr, "ERROR: point type %d of size %d not supported\n", header.point_data_format,
              header.point_data_record_length);
    }
    return false;
  }

  // Must come before init: it seeks away and then returns to the point data where init starts
  // reading.
  read_special_evlrs(*in);

  if (!points->init(in)) {
    fprintf(stderr, "ERROR: cannot start reading points of '%s'\n", get_display_name());
    return false;
  }
  reader = std::move(points);
  checked_end = false;
  return true;
}

bool LASreaderLAS::read_vlrs(ByteStreamIn& in, uint32_t original_offset, bool& vlrs_lost) {
  // The announced count is replaced by the number of records actually kept, which grows slot by
  // slot.
  const uint32_t announced = header.number_of_variable_length_records;
  header.number_of_variable_length_records = 0;
  uint32_t capacity = 0;
  // Stream bytes between the end of the header and the point data that the
  // records read so far took up, removed records included.
  int64_t used = header.header_size;
  auto remaining = [&]() -> int64_t { return stream_size < 0 ? -1 : std::max<int64_t>(0, stream_size - in.tell()); };

  for (uint32_t i = 0; i < announced; i++) {
    // The records must end before the stored start of the points. Fewer than 54 bytes left means
    // no further record header fits, so the remaining records count as lost.
    const int64_t left = static_cast<int64_t>(original_offset) - used;
    if (left < LASvlr::header_bytes) {
      fprintf(stderr, "WARNING: only %d bytes until point block after reading %d of %d vlrs. skipping remaining vlrs ...\n",
              static_cast<int>(left), static_cast<int>(i), static_cast<int>(announced));
      vlrs_lost = true;
      break;
    }
    const uint32_t slot = header.number_of_variable_length_records;
    // Each record takes at least 54 bytes before the point data, which bounds
    // how many can be there whatever the header announces.
    const uint32_t limit = std::min<uint64_t>(announced, slot + 1 + (left - LASvlr::header_bytes) / LASvlr::header_bytes);
    if (!grow_records(header.vlrs, capacity, slot + 1, limit)) {
      fprintf(stderr, "ERROR: allocating header.vlrs[%d]\n", static_cast<int>(slot));
      return false;
    }
    LASvlr& vlr = header.vlrs[slot];
    // Zeroed so that a record read only partly has a null data pointer for clean().
    memset(&vlr, 0, sizeof(vlr));

    if (!get_le(in, vlr.reserved)) {
      fprintf(stderr, "ERROR: reading header.vlrs[%d].reserved\n", static_cast<int>(slot));
      return false;
    }
    if (!get_raw(in, vlr.user_id, 16)) {
      fprintf(stderr, "ERROR: reading header.vlrs[%d].user_id\n", static_cast<int>(slot));
      return false;
    }
    if (!get_le(in, vlr.record_id)) {
      fprintf(stderr, "ERROR: reading header.vlrs[%d].record_id\n", static_cast<int>(slot));
      return false;
    }
    if (!get_le(in, vlr.record_length_after_header)) {
      fprintf(stderr, "ERROR: reading header.vlrs[%d].record_length_after_header\n", static_cast<int>(slot));
      return false;
    }
    if (!get_raw(in, vlr.description, 32)) {
      fprintf(stderr, "ERROR: reading header.vlrs[%d].description\n", static_cast<int>(slot));
      return false;
    }
    used += LASvlr::header_bytes;

    const int64_t room = static_cast<int64_t>(original_offset) - used;
    // A payload that would run into the point data is cut at the point data, so the stream
    // position stays in step with the stored offset.
    if (vlr.record_length_after_header > room) {
      fprintf(stderr, "WARNING: only %d bytes until point block when trying to read %d bytes into header.vlrs[%d].data\n",
              static_cast<int>(room), vlr.record_length_after_header, static_cast<int>(slot));
      vlr.record_length_after_header = static_cast<uint16_t>(room);
    }
    const uint16_t length = vlr.record_length_after_header;
    used += length;

    // Records the suite handles itself, or skips, are read here but never kept in the list.
    bool removed = true;
    if (is_user_id(vlr.user_id, Qopack::vlr_user_id)) {
      uint8_t* payload = nullptr;
      if (!read_payload(in, length, remaining(), payload)) {
        fprintf(stderr, "ERROR: reading %d bytes of data into header.vlrs[%d].data\n", length, static_cast<int>(slot));
        return false;
      }
      auto qopack = std::make_shared<Qopack>();
      // The payload is only needed while it is unpacked and is freed right after.
      const bool unpacked = qopack->unpack(payload, length);
      free(payload);
      if (!unpacked) return false;
      header.qopack = qopack;
    } else if ((is_user_id(vlr.user_id, LASvlr_lastiling::user_id) && vlr.record_id == LASvlr_lastiling::record_id) ||
               is_user_id(vlr.user_id, LASvlr_lastiling::user_id_tile)) {
      // The tiling record must have its exact size, since its reader takes that many bytes from
      // the stream.
      if (length != LASvlr_lastiling::payload_bytes) {
        fprintf(stderr, "ERROR: record_length_after_header of VLR %.16s (%d) is %d instead of 28\n", vlr.user_id,
                vlr.record_id, length);
        return false;
      }
      auto tiling = std::make_unique<LASvlr_lastiling>();
      if (!tiling->read(in)) return false;
      header.vlr_lastiling = std::move(tiling);
    } else if (is_user_id(vlr.user_id, LASvlr_lasoriginal::user_id) && vlr.record_id == LASvlr_lasoriginal::record_id) {
      if (length != LASvlr_lasoriginal::payload_bytes) {
        fprintf(stderr, "ERROR: record_length_after_header of VLR %.16s (%d) is %d instead of 176\n", vlr.user_id,
                vlr.record_id, length);
        return false;
      }
      auto original = std::make_unique<LASvlr_lasoriginal>();
      if (!original->read(in)) return false;
      header.vlr_lasoriginal = std::move(original);
    } else if (is_user_id(vlr.user_id, LASvlr_lastiling::user_id) && vlr.record_id < 2000) {
      if (!skip_payload(in, length)) {
        fprintf(stderr, "ERROR: reading %d bytes of data into header.vlrs[%d].data\n", length, static_cast<int>(slot));
        return false;
      }
    } else {
      removed = false;
      // A record with a zero-length payload is kept with null data.
      if (length > 0 && !read_payload(in, length, remaining(), vlr.data)) {
        // The slot is counted so that clean() sees it; its data is null.
        header.number_of_variable_length_records = slot + 1;
        fprintf(stderr, "ERROR: reading %d bytes of data into header.vlrs[%d].data\n", length, static_cast<int>(slot));
        return false;
      }
      header.number_of_variable_length_records = slot + 1;
      // Classified only after the slot is counted, so the header pointers always point into a
      // record that clean() will free.
      classify_record(header, {vlr.user_id, vlr.record_id, length, vlr.data}, false);
    }
    // Example: with an offset of 500, a removed 28-byte tiling record lowers it by 54 + 28 to 418,
    // so the header describes the file without the record.
    if (removed) header.offset_to_point_data -= LASvlr::header_bytes + length;
  }

  // An empty list holds no array, so a header without kept records has null vlrs.
  if (header.number_of_variable_length_records == 0) {
    free(header.vlrs);
    header.vlrs = nullptr;
  }
  // Bytes between the last record and the points are kept as user data after the header; `used`
  // cannot pass original_offset, because payloads are cut at the point data.
  const uint32_t after = static_cast<uint32_t>(static_cast<int64_t>(original_offset) - used);
  if (after > 0 && !read_user_data_after_header(in, after)) return false;
  return true;
}

bool LASreaderLAS::read_user_data_after_header(ByteStreamIn& in, uint32_t size) {
  // Same rule as in read_payload's callers: -1 when the stream size is unknown.
  const int64_t left = stream_size < 0 ? -1 : std::max<int64_t>(0, stream_size - in.tell());
  if (!read_payload(in, size, left, header.user_data_after_header)) {
    fprintf(stderr, "ERROR: reading %d bytes of data into header.user_data_after_header\n", static_cast<int>(size));
    return false;
  }
  header.user_data_after_header_size = size;
  return true;
}

bool LASreaderLAS::read_evlrs(ByteStreamIn& in) {
  // The current position is the start of the point data; the stream must be back there when this
  // returns.
  const int64_t resume = in.tell();
  const uint32_t announced = header.number_of_extended_variable_length_records;
  header.number_of_extended_variable_length_records = 0;
  uint32_t capacity = 0;
  // Only called for seekable streams, so stream_size is known here.
  auto remaining = [&]() -> int64_t { return std::max<int64_t>(0, stream_size - in.tell()); };

  const uint64_t start = header.start_of_first_extended_variable_length_record;
  // A start beyond the stream reads as a record cut short.
  const bool positioned = start <= static_cast<uint64_t>(INT64_MAX) && in.seek(static_cast<int64_t>(start));
  for (uint32_t i = 0; i < announced; i++) {
    const uint32_t slot = header.number_of_extended_variable_length_records;
    const int64_t left = positioned ? remaining() : 0;
    // Each record takes at least 60 bytes of the stream.
    const uint32_t limit = std::min<uint64_t>(announced, slot + 1 + left / LASevlr::header_bytes);
    if (!grow_records(header.evlrs, capacity, slot + 1, limit)) {
      fprintf(stderr, "ERROR: allocating header.evlrs[%d]\n", static_cast<int>(slot));
      return false;
    }
    LASevlr& evlr = header.evlrs[slot];
    memset(&evlr, 0, sizeof(evlr));
    if (!positioned || !get_le(in, evlr.reserved)) {
      fprintf(stderr, "ERROR: reading header.evlrs[%d].reserved\n", static_cast<int>(slot));
      return false;
    }
    if (!get_raw(in, evlr.user_id, 16)) {
      fprintf(stderr, "ERROR: reading header.evlrs[%d].user_id\n", static_cast<int>(slot));
      return false;
    }
    if (!get_le(in, evlr.record_id)) {
      fprintf(stderr, "ERROR: reading header.evlrs[%d].record_id\n", static_cast<int>(slot));
      return false;
    }
    if (!get_le(in, evlr.record_length_after_header)) {
      fprintf(stderr, "ERROR: reading header.evlrs[%d].record_length_after_header\n", static_cast<int>(slot));
      return false;
    }
    if (!get_raw(in, evlr.description, 32)) {
      fprintf(stderr, "ERROR: reading header.evlrs[%d].description\n", static_cast<int>(slot));
      return false;
    }
    const uint64_t length = evlr.record_length_after_header;
    // A length longer than the rest of the stream fails before any payload is read.
    if (length > static_cast<uint64_t>(remaining())) {
      fprintf(stderr, "ERROR: reading %" PRIu64 " bytes of data into header.evlrs[%d].data\n", length,
              static_cast<int>(slot));
      return false;
    }

    if (is_user_id(evlr.user_id, LASvlr_lastiling::user_id) && evlr.record_id == LASvlr_lastiling::record_id) {
      if (length != LASvlr_lastiling::payload_bytes) {
        fprintf(stderr, "ERROR: record_length_after_header of EVLR %.16s (%d) is %u instead of 28\n", evlr.user_id,
                evlr.record_id, static_cast<unsigned>(length));
        return false;
      }
      auto tiling = std::make_unique<LASvlr_lastiling>();
      if (!tiling->read(in)) return false;
      header.vlr_lastiling = std::move(tiling);
      // The tiling record is taken into the header, and its slot is reused by the next record
      // because the count did not grow.
      continue;
    }
    if (is_user_id(evlr.user_id, LASindex::record_user_id) && evlr.record_id == LASindex::record_id) {
      // The spatial index stored inside the file: not kept in the list.
      if (!read_index_record(in, length)) {
        fprintf(stderr, "ERROR: reading %" PRIu64 " bytes of data into header.evlrs[%d].data\n", length,
                static_cast<int>(slot));
        return false;
      }
      continue;
    }
    // Matched after the tiling and index cases, so only the remaining records with these user ids
    // are skipped here.
    if (is_user_id(evlr.user_id, LASvlr_lastiling::user_id) || is_user_id(evlr.user_id, Qopack::vlr_user_id)) {
      // The suite's own extended records are not kept in the list.
      if (!in.seek(in.tell() + static_cast<int64_t>(length))) {
        fprintf(stderr, "ERROR: reading %" PRIu64 " bytes of data into header.evlrs[%d].data\n", length,
                static_cast<int>(slot));
        return false;
      }
      continue;
    }
    // A huge payload is stepped over and its slot left for the next record, so the list holds only
    // records whose data was read.
    if (length > max_evlr_payload_bytes) {
      fprintf(stderr, "WARNING: skipping %" PRIu64 " bytes of header.evlrs[%d] ('%.16s' %d): more than %" PRIu64 "\n",
              length, static_cast<int>(slot), evlr.user_id, evlr.record_id, max_evlr_payload_bytes);
      if (!in.seek(in.tell() + static_cast<int64_t>(length))) return false;
      continue;
    }
    if (length > 0 && !read_payload(in, length, remaining(), evlr.data)) {
      // The slot is counted before returning so that clean() frees the record's header fields and
      // its null data.
      header.number_of_extended_variable_length_records = slot + 1;
      fprintf(stderr, "ERROR: reading %" PRIu64 " bytes of data into header.evlrs[%d].data\n", length,
              static_cast<int>(slot));
      return false;
    }
    header.number_of_extended_variable_length_records = slot + 1;
    classify_record(header, {evlr.user_id, evlr.record_id, length, evlr.data}, true);
  }
  if (header.number_of_extended_variable_length_records == 0) {
    free(header.evlrs);
    header.evlrs = nullptr;
  }
  // The points are read from where the header and records ended, so a failed return here fails the
  // open.
  if (!in.seek(resume)) {
    fprintf(stderr, "ERROR: cannot seek back to the point data of '%s'\n", get_display_name());
    return false;
  }
  return true;
}

bool LASreaderLAS::read_index_record(ByteStreamIn& in, uint64_t length) {
  // Lets read_payload reject a length longer than the rest of the stream before allocating.
  const int64_t left = stream_size >= 0 ? std::max<int64_t>(0, stream_size - in.tell()) : -1;
  uint8_t* data = nullptr;
  if (!read_payload(in, length, left, data)) return false;
  // The index is parsed from the bytes in memory, not from the file stream, so a damaged index
  // cannot move the file's position.
  ByteStreamInArrayLE bytes(data, static_cast<int64_t>(length));
  auto inside = std::make_unique<LASindex>();
  // A damaged or mismatching index has said why; the points are then read
  // without it.
  if (inside->read(bytes)) (void)take_index(std::move(inside), get_display_name());
  free(data);
  return true;
}

void LASreaderLAS::read_special_evlrs(ByteStreamIn& in) {
  if (!header.qopack) return;
  // The qopack record tells how many of the suite's extended records follow and where they start.
  const int64_t count = header.qopack->number_of_special_evlrs;
  const int64_t offset = header.qopack->offset_to_special_evlrs;
  // A start before the point data cannot be right, and these records can only be reached by
  // seeking.
  if (count <= 0 || offset < static_cast<int64_t>(header.offset_to_point_data) || !in.is_seekable()) return;
  const int64_t resume = in.tell();
  int64_t start = offset;
  bool ok = true;
  for (int64_t i = 0; ok && i < count; i++) {
    char user_id[16];
    uint16_t id = 0;
    uint64_t length = 0;
    // A record header must fit below the largest position.
    ok = start >= 0 && start <= INT64_MAX - LASevlr::header_bytes && in.seek(start + 2) && get_raw(in, user_id, 16) &&
         get_le(in, id) && get_le(in, length);
    if (!ok) break;
    // Only the spatial index is looked for; the loop ends after it, whether it was read or not.
    if (is_user_id(user_id, LASindex::record_user_id) && id == LASindex::record_id) {
      ok = in.seek(start + LASevlr::header_bytes) && read_index_record(in, length);
      break;
    }
    // Keeps start plus the record's 60-byte header and payload within the largest position before
    // stepping to the next record.
    if (length > static_cast<uint64_t>(INT64_MAX - LASevlr::header_bytes - start)) {
      ok = false;
      break;
    }
    start += LASevlr::header_bytes + static_cast<int64_t>(length);
  }
  if (!ok) {
    // A failure here only prints a message; the points are still read, without the index.
    fprintf(stderr, "ERROR: trying to read %u internal EVLRs. ignoring ...\n", static_cast<unsigned>(count));
  }
  // A failed seek back is reported but not returned, because this function has no result; the
  // following init will then start from the wrong place.
  if (!in.seek(resume)) {
    fprintf(stderr, "ERROR: cannot seek back to the point data of '%s'\n", get_display_name());
  }
}

int32_t LASreaderLAS::get_format() const {
  // A qopack record without a compressor still reads as plain LAS.
  if (header.qopack && header.qopack->compressor != Qopack::COMPRESSOR_NONE) return format_qpk;
  return format_las;
}

bool LASreaderLAS::seek(int64_t index) {
  // Fails before any change when there is no reader or the index is outside the announced count.
  if (!reader || index < 0 || index >= npoints) return false;
  // The chunk reader gets the current position as well as the target, so it can decide how to get
  // from one to the other.
  if (!reader->seek(p_count, index)) return false;
  p_count = index;
  // The points before a damage can be read again; the file stays
  // incomplete.
  failed = false;
  return true;
}

bool LASreaderLAS::read_point_default() {
  // A source that failed stays at its end: asking again neither reads on
  // from the damage nor repeats the message.
  if (failed) return false;
  if (p_count < npoints) {
    if (!reader) return false;
    // Points past point_limit are not read: they would be the extended records taken for points,
    // and the reading then ends like a file cut short.
    if (p_count < point_limit && reader->read(point.point)) {
      p_count++;
      return true;
    }
    // The last warning and error from the chunk reader say why the read stopped; without an error
    // the data simply ended.
    if (reader->get_last_warning()) {
      fprintf(stderr, "WARNING: '%s' for '%s'\n", reader->get_last_warning(), get_display_name());
    }
    if (reader->get_last_error()) {
      fprintf(stderr, "ERROR: '%s' after %" PRId64 " of %" PRId64 " points for '%s'\n", reader->get_last_error(),
              p_count, npoints, get_display_name());
    } else {
      fprintf(stderr, "WARNING: end-of-file after %" PRId64 " of %" PRId64 " points for '%s'\n", p_count, npoints,
              get_display_name());
    }
    fail();
    return false;
  }
  // The end of the encoding is checked once, after the last announced point, and not again on
  // later calls.
  if (!checked_end && reader) {
    if (!reader->check_end()) {
      fprintf(stderr, "ERROR: '%s' when reaching end of encoding\n",
              reader->get_last_error() ? reader->get_last_error() : "unknown");
      // The code of the last chunk did not end where it should: its last
      // point cannot be trusted.
      p_count--;
      fail();
    }
    if (reader->get_last_warning()) fprintf(stderr, "WARNING: '%s'\n", reader->get_last_warning());
    checked_end = true;
  }
  return false;
}

uint32_t LASreaderLAS::buffered_records(const uint8_t** records, uint32_t* record_length) {
  // Subclasses that change coordinates clear records_are_points, so their callers never get raw
  // records that have not been converted.
  if (failed || !reader || !records_are_points) return 0;
  // Never offers records beyond the announced count or beyond the bytes that can hold points.
  const int64_t left = std::min(npoints, point_limit) - p_count;
  if (left <= 0) return 0;
  const uint32_t count = reader->buffered_records(records);
  *record_length = reader->get_point_size();
  // The chunk reader may hold more records than are left to read; the count is cut to what is
  // left.
  return static_cast<uint32_t>(std::min<int64_t>(count, left));
}

bool LASreaderLAS::holds_announced_points() {
  if (!reader || failed || p_count != 0 || stream_size < 0) return false;
  // For plain LAS, the stream is trusted to hold every announced point only when none lies beyond
  // the point area; for qopack, the chunk reader decides from its chunks.
  if (get_format() != format_qpk) return (header.point_data_format & 0x80) == 0 && point_limit >= npoints;
  return npoints >= 0 && reader->chunks_hold(static_cast<uint64_t>(npoints));
}

bool LASreaderLAS::is_bare_whole_file() const {
  // True only for a seekable file with uncompressed points, nothing between the header and the
  // points, and no warning that a full open would print.
  if (stream_size < 0 || (header.point_data_format & 0xC0) != 0) return false;
  // Every warning of the header's check and of its size would come again.
  const LASheader& h = header;
  if (h.check_warns()) return false;
  if (h.version_minor == 3 && h.header_size < LASheader::header_size_13) return false;
  // Compared before the records are read, so these are the stored values: no announced records and
  // points that start right after the header.
  if (header.number_of_variable_length_records != 0 || header.offset_to_point_data != header.header_size) return false;
  if (header.version_minor >= 4 && header.number_of_extended_variable_length_records != 0) return false;
  // A count no file could hold was replaced (with a warning when opened
  // completely).
  if (npoints < 0 || static_cast<uint64_t>(npoints) != header.get_number_of_point_records()) return false;
  if (point_limit < npoints) return false;
  // The point type sets up without a message (a record shorter than its
  // type's is warned about).
  if (h.point_data_format > 10 || h.point_data_record_length < LASitem::base_size(h.point_data_format)) return false;
  std::vector<LASitem> items;
  if (!LASitem::items_of_point_type(header.point_data_format, header.point_data_record_length, items)) return false;
  LASpoint probe;
  // The point type must set up the same way a full open would, here with a throwaway point and
  // chunk reader.
  if (!probe.init(&header, static_cast<uint16_t>(items.size()), items.data(), &header)) return false;
  LASchunkReader records;
  return records.setup(probe.num_items, probe.items);
}

void LASreaderLAS::skip_records(uint32_t n) {
  // The caller may skip at most what buffered_records returned, since p_count is not checked
  // against npoints here.
  reader->skip_buffered_records(n);
  p_count += n;
}

void LASreaderLAS::count_points(bool report) {
  const uint64_t announced = header.get_number_of_point_records();
  const bool compressed = (header.point_data_format & 0x80) != 0;
  const uint64_t record_length = header.point_data_record_length;
  // The header is read, its records not yet: the points begin at the offset
  // as stored.
  const uint64_t point_start = header.offset_to_point_data;
  constexpr uint64_t max_file_bytes = INT64_MAX;

  // The bytes of the point records: up to the end of the file or to the
  // extended records after them. Unknown for a stream without a size, and
  // no bound on compressed points, which can take fewer bytes than their
  // records.
  bool have_area = !compressed && record_length > 0 && stream_size >= 0;
  uint64_t area_bytes = 0;
  if (have_area) {
    uint64_t end = static_cast<uint64_t>(stream_size);
    const uint64_t evlrs = header.start_of_first_extended_variable_length_record;
    // The extended records end the point area only when they lie inside the stream and after the
    // start of the points.
    if (header.version_minor >= 4 && header.number_of_extended_variable_length_records > 0 && evlrs >= point_start &&
        evlrs < end) {
      end = evlrs;
    }
    area_bytes = end > point_start ? end - point_start : 0;
  }
  // Records read beyond the area would be the extended records taken for
  // points.
  point_limit = have_area ? static_cast<int64_t>(area_bytes / record_length) : INT64_MAX;

  // A count whose records would end beyond any file offset comes from a
  // damaged field (2^63 and 2^64 - 1 in the 64-bit count are the usual
  // ones), not from a file cut short. For compressed points only counts
  // beyond 64-bit offsets are impossible.
  bool impossible = announced > max_file_bytes;
  if (!impossible && !compressed && record_length > 0) {
    // Example: with 34-byte records starting at 375, any count above (2^63 - 1 - 375) / 34 cannot
    // be stored in any file.
    impossible = announced > (max_file_bytes - point_start) / record_length;
  }
  if (!impossible) {
    npoints = static_cast<int64_t>(announced);
    return;
  }
  if (have_area) {
    // A record cut short counts: reading it ends early, as in any file cut
    // inside its points.
    npoints = static_cast<int64_t>(area_bytes / record_length + (area_bytes % record_length != 0));
    if (report) {
      fprintf(stderr,
              "WARNING: header of '%s' announces %" PRIu64 " points, more than any file can hold. reading the %" PRId64
              " points it holds\n",
              get_display_name(), announced, npoints);
    }
    return;
  }
  // The points are read until they end, which cannot be told from a file
  // cut short.
  npoints = INT64_MAX;
  if (report) {
    fprintf(stderr,
            "WARNING: header of '%s' announces %" PRIu64 " points, more than any file can hold. reading the points "
            "until they end\n",
            get_display_name(), announced);
  }
}

void LASreaderLAS::fail() {
  failed = true;
  // Reaching the damage again after a seek changes nothing.
  if (incomplete_inputs.empty()) incomplete_inputs.push_back({get_display_name(), p_count, npoints});
}

void LASreaderLAS::close(bool close_stream) {
  if (reader) {
    (void)reader->done();
    reader.reset();
  }
  // Without close_stream, only the point reader ends and the stream and file stay open.
  if (close_stream) {
    if (stream && delete_stream) delete stream;
    stream = nullptr;
    if (file) fclose(file);
    file = nullptr;
    free(file_name);
    file_name = nullptr;
    file_is_stdin = false;
  }
}

// Rescaling and reoffsetting.

namespace {

// Indexed by axis * 2 + b, in the same order as axis_bounds fills its pair.
const char* const bound_names[6] = {"min_x", "max_x", "min_y", "max_y", "min_z", "max_z"};

// The header bounds of one axis (0 x, 1 y, 2 z): min then max.
void axis_bounds(const LASheader& h, int axis, double bounds[2]) {
  if (axis == 0) {
    bounds[0] = h.min_x;
    bounds[1] = h.max_x;
  } else if (axis == 1) {
    bounds[0] = h.min_y;
    bounds[1] = h.max_y;
  } else {
    bounds[0] = h.min_z;
    bounds[1] = h.max_z;
  }
}

// Any axis other than 0 or 1 means z, in this and the following helper.
double& scale_of(LASheader& h, int axis) {
  return axis == 0 ? h.x_scale_factor : axis == 1 ? h.y_scale_factor : h.z_scale_factor;
}

double& offset_of(LASheader& h, int axis) { return axis == 0 ? h.x_offset : axis == 1 ? h.y_offset : h.z_offset; }

// Warns for each bound of the axis that does not fit into 32 bits once it
// is stored with the new scale and offset. `message` picks the wording: 1
// rescale, 2 reoffset, 3 both.
void check_axis_overflow(const LASheader& h, int axis, double orig_scale, double orig_offset, double new_scale,
                         double new_offset, int message) {
  double bounds[2];
  axis_bounds(h, axis, bounds);
  for (int b = 0; b < 2; b++) {
    // The bound is first snapped to the grid of the original scale and offset, as the stored
    // integers are, then expressed with the new ones.
    const int64_t q = LASquantizer::quantize64(bounds[b], orig_scale, orig_offset);
    // Example: a bound of 25,000,000 with the new scale 0.001 and offset 0 gives 2.5e10, which
    // does not fit into 32 bits and is warned about.
    const double value = (static_cast<double>(q) * orig_scale + orig_offset - new_offset) / new_scale;
    if (LASquantizer::rounds_into_int32(value)) continue;
    const char* name = bound_names[axis * 2 + b];
    if (message == 1) {
      fprintf(stderr, "WARNING: rescaling from %g to %g causes LAS integer overflow for %s\n", orig_scale, new_scale,
              name);
    } else if (message == 2) {
      fprintf(stderr, "WARNING: reoffsetting from %g to %g causes LAS integer overflow for %s\n", orig_offset,
              new_offset, name);
    } else {
      fprintf(stderr,
              "WARNING: rescaling from %g to %g and reoffsetting from %g to %g causes LAS integer overflow for %s\n",
              orig_scale, new_scale, orig_offset, new_offset, name);
    }
  }
}

}  // namespace

LASreaderLASrescale::LASreaderLASrescale(double x_scale_factor, double y_scale_factor, double z_scale_factor,
                                         bool check_for_overflow)
    : scale_factor{x_scale_factor, y_scale_factor, z_scale_factor}, check_for_overflow(check_for_overflow) {
  // These points are changed after decoding, so raw buffered records would bypass the conversion.
  records_are_points = false;
}

void LASreaderLASrescale::apply_rescale() {
  // The original factors are kept, because each point's integers are converted from them to the
  // new ones.
  orig_x_scale_factor = header.x_scale_factor;
  orig_y_scale_factor = header.y_scale_factor;
  orig_z_scale_factor = header.z_scale_factor;
  bool* flags[3] = {&rescale_x, &rescale_y, &rescale_z};
  for (int axis = 0; axis < 3; axis++) {
    *flags[axis] = false;
    // A factor of 0.0 keeps the file's factor, and so does a factor equal to it; only a real
    // change sets the flag.
    if (scale_factor[axis] != 0.0 && scale_factor[axis] != scale_of(header, axis)) {
      scale_of(header, axis) = scale_factor[axis];
      *flags[axis] = true;
    }
  }
}

bool LASreaderLASrescale::open(ByteStreamIn* in, bool peek_only, uint32_t decompress_selective) {
  if (!LASreaderLAS::open(in, peek_only, decompress_selective)) return false;
  // Applied after the base open, so the point reader was set up with the file's own scale factors.
  apply_rescale();
  if (check_for_overflow) {
    const double orig[3] = {orig_x_scale_factor, orig_y_scale_factor, orig_z_scale_factor};
    const bool flags[3] = {rescale_x, rescale_y, rescale_z};
    for (int axis = 0; axis < 3; axis++) {
      if (flags[axis]) {
        check_axis_overflow(header, axis, orig[axis], offset_of(header, axis), scale_of(header, axis),
                            offset_of(header, axis), 1);
      }
    }
  }
  return true;
}

bool LASreaderLASrescale::read_point_default() {
  if (!LASreaderLAS::read_point_default()) return false;
  // Example: X = 12345 at scale 0.01 becomes 123450 at scale 0.001; results beyond 32 bits
  // saturate.
  if (rescale_x) point.X = round_coordinate(point.X * orig_x_scale_factor / header.x_scale_factor);
  if (rescale_y) point.Y = round_coordinate(point.Y * orig_y_scale_factor / header.y_scale_factor);
  if (rescale_z) point.Z = round_coordinate(point.Z * orig_z_scale_factor / header.z_scale_factor);
  return true;
}

LASreaderLASreoffset::LASreaderLASreoffset(double x_offset, double y_offset, double z_offset)
    : offset{x_offset, y_offset, z_offset}, auto_reoffset(false) {
  // As with rescaling, converted points must not be handed out as raw records.
  records_are_points = false;
}

// Without offsets, apply_reoffset picks them from the header's bounds.
LASreaderLASreoffset::LASreaderLASreoffset() : offset{0.0, 0.0, 0.0}, auto_reoffset(true) {
  records_are_points = false;
}

void LASreaderLASreoffset::apply_reoffset() {
  if (auto_reoffset) {
    for (int axis = 0; axis < 3; axis++) {
      double bounds[2];
      axis_bounds(header, axis, bounds);
      const double scale = scale_of(header, axis);
      // Bounds within 2e307 in size keep their sum finite; bounds outside that range get offset 0.
      if (bounds[0] > -2e307 && bounds[1] < 2e307 && bounds[0] < 2e307 && bounds[1] > -2e307) {
        // The centre, snapped toward zero to a multiple of ten million units.
        offset[axis] = std::trunc((bounds[0] + bounds[1]) / scale / 2e7) * 10000000 * scale;
      } else {
        offset[axis] = 0.0;
      }
    }
  }
  orig_x_offset = header.x_offset;
  orig_y_offset = header.y_offset;
  orig_z_offset = header.z_offset;
  bool* flags[3] = {&reoffset_x, &reoffset_y, &reoffset_z};
  for (int axis = 0; axis < 3; axis++) {
    *flags[axis] = false;
    // The offset is compared exactly; any difference, however small, causes every point on that
    // axis to be converted.
    if (offset[axis] != offset_of(header, axis)) {
      offset_of(header, axis) = offset[axis];
      *flags[axis] = true;
    }
  }
}

bool LASreaderLASreoffset::open(ByteStreamIn* in, bool peek_only, uint32_t decompress_selective) {
  if (!LASreaderLAS::open(in, peek_only, decompress_selective)) return false;
  apply_reoffset();
  // Overflow is always checked here; the scale stays the same and only the offset changes.
  const double orig[3] = {orig_x_offset, orig_y_offset, orig_z_offset};
  const bool flags[3] = {reoffset_x, reoffset_y, reoffset_z};
  for (int axis = 0; axis < 3; axis++) {
    if (flags[axis]) {
      check_axis_overflow(header, axis, scale_of(header, axis), orig[axis], scale_of(header, axis),
                          offset_of(header, axis), 2);
    }
  }
  return true;
}

bool LASreaderLASreoffset::read_point_default() {
  if (!LASreaderLAS::read_point_default()) return false;
  const LASheader& h = header;
  // Example: scale 0.01, X = 100, original offset 300,000 and new offset 0 give (1 + 300,000) /
  // 0.01 = 30,000,100.
  if (reoffset_x) point.X = round_coordinate((point.X * h.x_scale_factor + orig_x_offset - h.x_offset) / h.x_scale_factor);
  if (reoffset_y) point.Y = round_coordinate((point.Y * h.y_scale_factor + orig_y_offset - h.y_offset) / h.y_scale_factor);
  if (reoffset_z) point.Z = round_coordinate((point.Z * h.z_scale_factor + orig_z_offset - h.z_offset) / h.z_scale_factor);
  return true;
}

LASreaderLASrescalereoffset::LASreaderLASrescalereoffset(double x_scale_factor, double y_scale_factor,
                                                         double z_scale_factor, double x_offset, double y_offset,
                                                         double z_offset)
    : LASreaderLASrescale(x_scale_factor, y_scale_factor, z_scale_factor, false),
      LASreaderLASreoffset(x_offset, y_offset, z_offset) {}

LASreaderLASrescalereoffset::LASreaderLASrescalereoffset(double x_scale_factor, double y_scale_factor,
                                                         double z_scale_factor)
    : LASreaderLASrescale(x_scale_factor, y_scale_factor, z_scale_factor, false), LASreaderLASreoffset() {}

bool LASreaderLASrescalereoffset::open(ByteStreamIn* in, bool peek_only, uint32_t decompress_selective) {
  // Calls the LAS open directly, not the parents' opens, so each change is applied only once and
  // is checked only once below.
  if (!LASreaderLAS::open(in, peek_only, decompress_selective)) return false;
  // Rescaling comes first, so the automatic offset is derived with the new scale factors.
  apply_rescale();
  apply_reoffset();
  const double orig_scale[3] = {orig_x_scale_factor, orig_y_scale_factor, orig_z_scale_factor};
  const double orig_offset[3] = {orig_x_offset, orig_y_offset, orig_z_offset};
  const bool rescaled[3] = {rescale_x, rescale_y, rescale_z};
  const bool reoffset[3] = {reoffset_x, reoffset_y, reoffset_z};
  for (int axis = 0; axis < 3; axis++) {
    if (!rescaled[axis] && !reoffset[axis]) continue;
    // Each axis is warned about in the wording that names only what changed on it.
    const int message = rescaled[axis] && reoffset[axis] ? 3 : rescaled[axis] ? 1 : 2;
    check_axis_overflow(header, axis, orig_scale[axis], orig_offset[axis], scale_of(header, axis),
                        offset_of(header, axis), message);
  }
  return true;
}

bool LASreaderLASrescalereoffset::read_point_default() {
  if (!LASreaderLAS::read_point_default()) return false;
  const LASheader& h = header;
  // When the offset changed, one formula covers both changes: the coordinate is taken to world
  // units with the original scale and offset, then back with the new ones.
  if (reoffset_x) {
    point.X = round_coordinate((point.X * orig_x_scale_factor + orig_x_offset - h.x_offset) / h.x_scale_factor);
  } else if (rescale_x) {
    point.X = round_coordinate(point.X * orig_x_scale_factor / h.x_scale_factor);
  }
  if (reoffset_y) {
    point.Y = round_coordinate((point.Y * orig_y_scale_factor + orig_y_offset - h.y_offset) / h.y_scale_factor);
  } else if (rescale_y) {
    point.Y = round_coordinate(point.Y * orig_y_scale_factor / h.y_scale_factor);
  }
  if (reoffset_z) {
    point.Z = round_coordinate((point.Z * orig_z_scale_factor + orig_z_offset - h.z_offset) / h.z_scale_factor);
  } else if (rescale_z) {
    point.Z = round_coordinate(point.Z * orig_z_scale_factor / h.z_scale_factor);
  }
  return true;
}
