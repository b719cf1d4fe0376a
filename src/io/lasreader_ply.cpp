/*
 * Reads the vertex element of a PLY file as points. open() parses the header once with describe
 * set, which turns each vertex property into a Property (type letter, role, attribute index,
 * scale) and adds the needed attributes to the header. It then reads every vertex to count the
 * finite ones and widen the box, chooses the quantization and rewinds. rewind() reopens the file
 * and skips the header again without describing, so the property list stays as compiled.
 * read_point_default() pulls vertices through read_vertex(), which reads the properties in
 * declared order via read_value() and stores each value by its role.
 */
#include "io/lasreader_ply.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "io/open_compressed.h"

namespace {

// Byte width of a binary value by type letter; 'i', 'I' and 'f' fall to the default of 4.
size_t type_size(char type) {
  switch (type) {
    case 'c':
    case 'C':
      return 1;
    case 's':
    case 'S':
      return 2;
    case 'd':
      return 8;
    default:
      return 4;
  }
}

// The type letter of a PLY scalar type name; 0 for an unknown one.
char type_letter(const char* name) {
  static const struct {
    const char* name;
    char letter;
  } types[] = {{"char", 'c'},   {"int8", 'c'},   {"uchar", 'C'},  {"uint8", 'C'},   {"short", 's'},
               {"int16", 's'},  {"ushort", 'S'}, {"uint16", 'S'}, {"int", 'i'},     {"int32", 'i'},
               {"uint", 'I'},   {"uint32", 'I'}, {"float", 'f'},  {"float32", 'f'}, {"double", 'd'},
               {"float64", 'd'}};
  // Linear lookup in which each type has two spellings, so "uint8" and "uchar" both give 'C'.
  for (const auto& t : types) {
    if (std::strcmp(t.name, name) == 0) return t.letter;
  }
  return 0;
}

// Maps the type letter to the attribute base type; 'd' and any other letter become F64.
uint8_t attribute_type(char letter) {
  switch (letter) {
    case 'c':
      return LASattribute::I8;
    case 'C':
      return LASattribute::U8;
    case 's':
      return LASattribute::I16;
    case 'S':
      return LASattribute::U16;
    case 'i':
      return LASattribute::I32;
    case 'I':
      return LASattribute::U32;
    case 'f':
      return LASattribute::F32;
    default:
      return LASattribute::F64;
  }
}

// Reads a header line of at most max bytes (the rest of a longer line is
// dropped); false at the end of the file.
bool read_header_line(FILE* file, char* line, size_t max) {
  // Bytes past max are still consumed and dropped, so the next call starts on the next line; the
  // buffer needs max + 1 bytes for the terminator.
  size_t n = 0;
  int c;
  while ((c = std::getc(file)) != EOF && c != '\n') {
    if (n < max) line[n++] = static_cast<char>(c);
  }
  // A last line without a newline still counts; only an empty read at the end of the file stops
  // the header.
  if (c == EOF && n == 0) return false;
  while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == ' ')) n--;
  line[n] = '\0';
  return true;
}

}  // namespace

bool LASreaderPLY::parse_property(const char* type_name, const char* name) {
  const char type = type_letter(type_name);
  if (type == 0) {
    std::fprintf(stderr, "ERROR: unknown PLY property type '%s' of '%s'\n", type_name, name);
    return false;
  }
  // Starts as an attribute with scale 1 and no attribute index yet; the branches below may give it
  // a point role instead.
  Property p{type, Role::attribute, -1, 1.0};
  const bool real = type == 'f' || type == 'd';
  // A float or double named nx, ny or nz becomes a scaled I16 attribute further down.
  const bool normal = real && (std::strcmp(name, "nx") == 0 || std::strcmp(name, "ny") == 0 ||
                               std::strcmp(name, "nz") == 0);
  // Only the first letter decides, so a float named "zenith" is taken as z; when two properties
  // share a role, read_vertex keeps the later value.
  if (real && !normal && (name[0] == 'x' || name[0] == 'y' || name[0] == 'z')) {
    p.role = name[0] == 'x' ? Role::x : name[0] == 'y' ? Role::y : Role::z;
  } else if (real && std::strcmp(name, "intensity") == 0) {
    p.role = Role::intensity;
  } else if (type == 'C' && std::strstr(name, "red") != nullptr) {
    p.role = Role::red;
  } else if (type == 'C' && std::strstr(name, "green") != nullptr) {
    p.role = Role::green;
  } else if (type == 'C' && std::strstr(name, "blue") != nullptr) {
    p.role = Role::blue;
  } else if (type == 'C' && std::strstr(name, "gray") != nullptr) {
    p.role = Role::intensity;
  }
  if (p.role == Role::red || p.role == Role::green || p.role == Role::blue) have_rgb = true;
  if (p.role == Role::attribute) {
    // snprintf cuts the attribute name to 15 characters and, below, the description to 31.
    char short_name[16];
    std::snprintf(short_name, sizeof(short_name), "%s", name);
    LASattribute a;
    if (normal) {
      static const char* const descriptions[3] = {"normal x coordinate", "normal y coordinate",
                                                  "normal z coordinate"};
      // name[1] is 'x', 'y' or 'z' here, giving index 0 to 2; scale 0.00005 stores a normal
      // component of 1.0 as 20000, which fits in I16.
      a = LASattribute(LASattribute::I16, name, descriptions[name[1] - 'x']);
      a.set_scale(0.00005);
      p.scale = 0.00005;
    } else {
      char description[32];
      std::snprintf(description, sizeof(description), "%s", name);
      a = LASattribute(attribute_type(type), short_name, description);
    }
    // The returned index is what store_attribute uses later; a negative one means the header
    // refused the attribute.
    p.attribute = header.add_attribute(a);
    if (p.attribute < 0) {
      std::fprintf(stderr, "ERROR: initializing attribute %s\n", short_name);
      return false;
    }
  }
  properties.push_back(p);
  return true;
}

bool LASreaderPLY::open_stream(bool describe) {
  // The file is reopened from its start instead of being repositioned, so every rewind reads the
  // header again.
  close_file();
  file = open_compressed(file_name.c_str(), "rb", &piped);
  if (file == nullptr) {
    std::fprintf(stderr, "ERROR: cannot open file '%s'\n", file_name.c_str());
    return false;
  }
  char line[max_header_line + 1];
  // Only the first three bytes are checked, so any line beginning with "ply" is accepted.
  if (!read_header_line(file, line, max_header_line) || std::strncmp(line, "ply", 3) != 0) {
    if (describe) std::fprintf(stderr, "ERROR: file '%s' is not a PLY file\n", file_name.c_str());
    return false;
  }
  bool have_format = false;
  bool in_vertex = false;
  bool after_vertex = false;
  while (true) {
    if (!read_header_line(file, line, max_header_line)) {
      if (describe) std::fprintf(stderr, "ERROR: PLY header of '%s' has no 'end_header'\n", file_name.c_str());
      return false;
    }
    if (std::strcmp(line, "end_header") == 0) break;
    // Once an element after the vertex element has begun, its lines are skipped up to end_header.
    if (after_vertex) continue;  // another element ended what we read
    // Each word holds at most 63 characters and starts zeroed, so a missing word compares as
    // empty.
    char word[3][64] = {};
    const int n = std::sscanf(line, "%63s %63s %63s", word[0], word[1], word[2]);
    if (n < 1 || std::strcmp(word[0], "comment") == 0 || std::strcmp(word[0], "obj_info") == 0) continue;
    bool understood = true;
    if (std::strcmp(word[0], "format") == 0) {
      if (std::strcmp(word[1], "binary_little_endian") == 0) {
        ascii = big_endian = false;
      } else if (std::strcmp(word[1], "binary_big_endian") == 0) {
        ascii = false;
        big_endian = true;
      } else if (std::strcmp(word[1], "ascii") == 0) {
        ascii = true;
        big_endian = false;
      } else {
        if (describe) std::fprintf(stderr, "ERROR: PLY format '%s' is not supported\n", word[1]);
        return false;
      }
      have_format = true;
    } else if (std::strcmp(word[0], "element") == 0) {
      // Another element line inside the vertex element ends it; an element before the vertices is
      // refused, so the vertex data begins right after the header.
      if (in_vertex) {
        after_vertex = true;
        in_vertex = false;
      } else if (std::strcmp(word[1], "vertex") == 0 && n == 3) {
        char* end = nullptr;
        // A count with trailing characters or a negative count is refused; "100x", for example,
        // fails the end check.
        vertex_count = std::strtoll(word[2], &end, 10);
        if (*end != '\0' || vertex_count < 0) {
          if (describe) std::fprintf(stderr, "ERROR: PLY vertex count '%s' is not valid\n", word[2]);
          return false;
        }
        in_vertex = true;
      } else {
        if (describe) std::fprintf(stderr, "ERROR: PLY element '%s' before the vertices is not supported\n", word[1]);
        return false;
      }
    } else if (std::strcmp(word[0], "property") == 0 && in_vertex) {
      // A list property has a varying length per vertex and is refused, as is a line of other than
      // three words.
      if (n != 3 || std::strcmp(word[1], "list") == 0) {
        if (describe) std::fprintf(stderr, "ERROR: PLY vertex property '%s' is not supported\n", line);
        return false;
      }
      // Properties are compiled only on the describing open; a rewind keeps the list that open()
      // built.
      if (describe && !parse_property(word[1], word[2])) return false;
    } else {
      understood = false;
    }
    if (describe && understood && !quiet) std::fprintf(stderr, "parsed: %s\n", line);
  }
  // A vertex element was seen if either flag is set, and a format line must have appeared as well.
  if (!have_format || (!in_vertex && !after_vertex)) {
    if (describe) std::fprintf(stderr, "ERROR: PLY header of '%s' has no format or no vertex element\n", file_name.c_str());
    return false;
  }
  return true;
}

bool LASreaderPLY::open(const char* name) {
  close_file();
  if (name == nullptr) {
    std::fprintf(stderr, "ERROR: file name pointer is zero\n");
    return false;
  }
  file_name = name;
  begin_header("PLY", name);
  properties.clear();
  have_rgb = false;
  warned_intensity = warned_attribute = false;
  if (!open_stream(true)) {
    close_file();
    return false;
  }
  // Indexed by the Role value, since x, y and z are the first three enumerators (0, 1 and 2).
  bool have[3] = {false, false, false};
  for (const Property& p : properties) {
    if (p.role == Role::x || p.role == Role::y || p.role == Role::z) have[static_cast<int>(p.role)] = true;
  }
  if (!have[0] || !have[1] || !have[2]) {
    std::fprintf(stderr, "ERROR: PLY vertices of '%s' need x, y and z properties\n", name);
    close_file();
    return false;
  }
  // Point format 2 adds rgb, so the record is 26 instead of 20 bytes plus the extra bytes of the
  // attributes; rgb with 6 bytes of attributes, for example, gives 32.
  header.point_data_format = have_rgb ? 2 : 0;
  header.point_data_record_length = static_cast<uint16_t>((have_rgb ? 26 : 20) + header.get_attributes_size());
  if (header.number_attributes > 0 && !header.update_extra_bytes_vlr()) {
    close_file();
    return false;
  }
  if (!point.init(&header, header.point_data_format, header.point_data_record_length, &header)) {
    close_file();
    return false;
  }
  // First pass: a failed read stops the loop, and a vertex that is not finite is read but neither
  // counted nor put in the box.
  uint64_t count = 0;
  double xyz[3];
  for (int64_t i = 0; i < vertex_count && read_vertex(xyz, false); i++) {
    if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) continue;
    widen_box(xyz[0], xyz[1], xyz[2], count == 0);
    count++;
  }
  if (static_cast<int64_t>(count) < vertex_count) {
    std::fprintf(stderr, "WARNING: PLY header of '%s' announces %" PRId64 " vertices but %" PRIu64 " read\n", name,
                 vertex_count, count);
  }
  // The count is of finite vertices read, which read_point_default matches through its own taken
  // count.
  set_point_count(count);
  choose_quantization();
  warned_intensity = warned_attribute = false;
  // Reopens the file so that reading begins again at the first vertex.
  if (!rewind()) {
    close_file();
    return false;
  }
  return true;
}

bool LASreaderPLY::rewind() {
  if (!open_stream(false)) {
    std::fprintf(stderr, "ERROR: cannot reopen file '%s'\n", file_name.c_str());
    close_file();
    return false;
  }
  p_count = 0;
  taken = 0;
  return true;
}

bool LASreaderPLY::read_value(char type, double* value) {
  // ASCII values are tokens separated by bytes up to space and are parsed as double whatever the
  // declared type; a token longer than 63 bytes fails.
  if (ascii) {
    int c;
    do {
      c = std::getc(file);
    } while (c != EOF && c <= ' ');
    if (c == EOF) return false;
    char text[64];
    size_t n = 0;
    while (c != EOF && c > ' ') {
      if (n + 1 >= sizeof(text)) return false;
      text[n++] = static_cast<char>(c);
      c = std::getc(file);
    }
    text[n] = '\0';
    char* end = nullptr;
    *value = std::strtod(text, &end);
    // Fails unless strtod used the whole token; "1.5e", for example, leaves the 'e' and fails.
    return end == text + n;
  }
  // Binary values are read at their declared width and reversed for a big-endian file; the memcpy
  // into typed variables then relies on a little-endian host.
  uint8_t b[8];
  const size_t size = type_size(type);
  if (std::fread(b, 1, size, file) != size) return false;
  if (big_endian) {
    // For 4 bytes, i runs from 0 to 1, swapping b[0] with b[3] and b[1] with b[2].
    for (size_t i = 0; i < size / 2; i++) std::swap(b[i], b[size - 1 - i]);
  }
  switch (type) {
    case 'c':
      *value = static_cast<int8_t>(b[0]);
      break;
    case 'C':
      *value = b[0];
      break;
    case 's': {
      int16_t v;
      std::memcpy(&v, b, 2);
      *value = v;
      break;
    }
    case 'S': {
      uint16_t v;
      std::memcpy(&v, b, 2);
      *value = v;
      break;
    }
    case 'i': {
      int32_t v;
      std::memcpy(&v, b, 4);
      *value = v;
      break;
    }
    case 'I': {
      uint32_t v;
      std::memcpy(&v, b, 4);
      *value = v;
      break;
    }
    case 'f': {
      float v;
      std::memcpy(&v, b, 4);
      *value = v;
      break;
    }
    default: {
      double v;
      std::memcpy(&v, b, 8);
      *value = v;
      break;
    }
  }
  return true;
}

void LASreaderPLY::store_attribute(int32_t index, double value) {
  // Only 8- and 16-bit integer attributes are range-checked, in stored units; other types go to
  // the point unchanged.
  const LASattribute& a = header.attributes[index];
  double limits[2] = {0.0, 0.0};
  const char* name = nullptr;
  switch (a.get_base_type()) {
    case LASattribute::U8:
      limits[0] = 0, limits[1] = 255, name = "U8";
      break;
    case LASattribute::I8:
      limits[0] = -128, limits[1] = 127, name = "I8";
      break;
    case LASattribute::U16:
      limits[0] = 0, limits[1] = 65535, name = "U16";
      break;
    case LASattribute::I16:
      limits[0] = -32768, limits[1] = 32767, name = "I16";
      break;
    default:
      break;
  }
  if (name != nullptr) {
    // The scale is divided out first: a normal of 1.7 at scale 0.00005 is 34000, above 32767, so
    // it becomes 32767 × 0.00005 = 1.63835.
    const double stored = a.has_scale() ? value / a.scale[0] : value;
    // A value that is not finite rounds to 0 here, which passes the range check.
    const double rounded = std::isfinite(stored) ? static_cast<double>(LASquantizer::round64(stored)) : 0.0;
    if (!(rounded >= limits[0] && rounded <= limits[1])) {
      const double clamped = rounded < limits[0] ? limits[0] : limits[1];
      // Only the first clamp is reported; the printed value is held inside the int range.
      if (!warned_attribute) {
        std::fprintf(stderr, "WARNING: attribute %d of type %s is %d. clamped to [%d %d] range.\n", index, name,
                     static_cast<int>(std::fmax(std::fmin(rounded, 2147483647.0), -2147483648.0)),
                     static_cast<int>(limits[0]), static_cast<int>(limits[1]));
        warned_attribute = true;
      }
      value = a.has_scale() ? clamped * a.scale[0] : clamped;
    }
  }
  point.set_attribute_as_float(index, value);
}

bool LASreaderPLY::read_vertex(double* xyz, bool deliver) {
  xyz[0] = xyz[1] = xyz[2] = 0.0;
  // Every property is read in header order, even those whose value is dropped, so the reading
  // stays aligned with the record.
  for (const Property& p : properties) {
    double v = 0.0;
    if (!read_value(p.type, &v)) return false;
    switch (p.role) {
      case Role::x:
      case Role::y:
      case Role::z:
        xyz[static_cast<int>(p.role)] = v;
        break;
      case Role::intensity: {
        // The first pass only needs coordinates, so it skips intensity, colour and attributes
        // along with their warnings.
        if (!deliver) break;
        // With a translation of -100 and a scale of 2, a value of 300 becomes (300 - 100) × 2 =
        // 400.
        if (translate_intensity != 0.0f) v += translate_intensity;
        if (scale_intensity != 1.0f) v *= scale_intensity;
        if (!(v >= 0.0 && v <= 65535.0)) {
          if (!warned_intensity) {
            std::fprintf(stderr, "WARNING: intensity %g is out of range of unsigned short\n", v);
            warned_intensity = true;
          }
          // NaN fails both comparisons and becomes 0.
          v = v > 65535.0 ? 65535.0 : 0.0;
        }
        // Adding 0.5 rounds to the nearest integer because v is not negative here.
        point.intensity = static_cast<uint16_t>(v + 0.5);
        break;
      }
      case Role::red:
      case Role::green:
      case Role::blue:
        if (deliver) {
          // An ascii colour may hold any number: kept inside 16 bits.
          const double c = v >= 0.0 ? (v <= 65535.0 ? v : 65535.0) : 0.0;
          // red, green and blue are consecutive enumerators, so subtracting red gives rgb index 0
          // to 2; a uchar value is stored as is, from 0 to 255.
          point.rgb[static_cast<int>(p.role) - static_cast<int>(Role::red)] = static_cast<uint16_t>(c);
        }
        break;
      case Role::attribute:
        if (deliver) store_attribute(p.attribute, v);
        break;
      case Role::skip:
        break;
    }
  }
  return true;
}

bool LASreaderPLY::read_point_default() {
  double xyz[3];
  // taken counts finite vertices, as the first pass did; a vertex that quantize refuses is counted
  // as taken but not delivered.
  while (file != nullptr && taken < npoints) {
    // A failed read ends the input: it is recorded as incomplete with the position and the
    // expected count, and closing the file stops later calls.
    if (!read_vertex(xyz, true)) {
      incomplete_inputs.push_back({file_name, p_count, npoints});
      close_file();
      return false;
    }
    if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) continue;
    taken++;
    if (!quantize(xyz[0], xyz[1], xyz[2])) continue;
    p_count++;
    return true;
  }
  return false;
}
