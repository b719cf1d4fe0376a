// The public header block of a LAS file as one table, field by field in file
// order, which the reader and the writer both walk: each field's LAS name
// (the name their messages print), the LASheader member that holds it, its
// width in the file and how its bytes hold the value. Offsets follow from the
// order and the widths.
#ifndef TIECHECK_LAS_LASHEADER_LAYOUT_H
#define TIECHECK_LAS_LASHEADER_LAYOUT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "las/lasheader.h"

// How the bytes of a field hold its value.
enum class LASheaderFieldKind : uint8_t {
  bytes,    // kept as they stand: characters, the last part of the GUID
  number,   // one little-endian number
  numbers,  // little-endian numbers, one per entry (the counts by return)
};

// The group of fields a version adds to those of the versions before it. The
// groups follow each other in the file.
enum class LASheaderPart : uint8_t {
  las_1_0,  // every version: 227 bytes
  las_1_3,  // LAS 1.3 and later: the waveform data start, 235 bytes in all
  las_1_4,  // LAS 1.4: extended records and 64-bit counts, 375 bytes in all
};

// One field of `Bytes` bytes in the file, held in a LASheader member of type
// `Member`. Width and kind are part of the type, so that code walking the
// table can choose how to read or write each field at compile time.
template <typename Member, uint32_t Bytes, LASheaderFieldKind Kind>
struct LASheaderField {
  static_assert(sizeof(Member) == Bytes, "the member is exactly as wide as its field in the file");
  static_assert(Kind != LASheaderFieldKind::bytes ||
                    (std::is_array_v<Member> && sizeof(std::remove_extent_t<Member>) == 1),
                "bytes kept as they stand are held in a byte array");
  static_assert(Kind != LASheaderFieldKind::number || std::is_arithmetic_v<Member>, "a number is held in a number");
  static_assert(Kind != LASheaderFieldKind::numbers ||
                    (std::rank_v<Member> == 1 && std::is_arithmetic_v<std::remove_extent_t<Member>>),
                "numbers are held in an array of numbers");

  using type = Member;
  static constexpr uint32_t bytes = Bytes;
  static constexpr LASheaderFieldKind kind = Kind;

  LASheaderPart part;
  const char* name;
  Member LASheader::*member;
};

namespace lasheader_layout {

// A row of the table. The scale factors and offsets are members of the
// header's quantizer base, hence the owner of the member is deduced apart.
template <uint32_t Bytes, LASheaderFieldKind Kind, typename Member, typename Owner>
constexpr LASheaderField<Member, Bytes, Kind> field(LASheaderPart part, const char* name, Member Owner::*member) {
  static_assert(std::is_base_of_v<Owner, LASheader>, "a member of the header");
  return {part, name, member};
}

constexpr LASheaderFieldKind bytes = LASheaderFieldKind::bytes;
constexpr LASheaderFieldKind number = LASheaderFieldKind::number;
constexpr LASheaderFieldKind numbers = LASheaderFieldKind::numbers;
constexpr LASheaderPart las_1_0 = LASheaderPart::las_1_0;
constexpr LASheaderPart las_1_3 = LASheaderPart::las_1_3;
constexpr LASheaderPart las_1_4 = LASheaderPart::las_1_4;

inline constexpr auto fields = std::make_tuple(
    field<4, bytes>(las_1_0, "file_signature", &LASheader::file_signature),
    field<2, number>(las_1_0, "file_source_ID", &LASheader::file_source_ID),
    field<2, number>(las_1_0, "global_encoding", &LASheader::global_encoding),
    field<4, number>(las_1_0, "project_ID_GUID_data_1", &LASheader::project_ID_GUID_data_1),
    field<2, number>(las_1_0, "project_ID_GUID_data_2", &LASheader::project_ID_GUID_data_2),
    field<2, number>(las_1_0, "project_ID_GUID_data_3", &LASheader::project_ID_GUID_data_3),
    field<8, bytes>(las_1_0, "project_ID_GUID_data_4", &LASheader::project_ID_GUID_data_4),
    field<1, number>(las_1_0, "version_major", &LASheader::version_major),
    field<1, number>(las_1_0, "version_minor", &LASheader::version_minor),
    field<32, bytes>(las_1_0, "system_identifier", &LASheader::system_identifier),
    field<32, bytes>(las_1_0, "generating_software", &LASheader::generating_software),
    field<2, number>(las_1_0, "file_creation_day", &LASheader::file_creation_day),
    field<2, number>(las_1_0, "file_creation_year", &LASheader::file_creation_year),
    field<2, number>(las_1_0, "header_size", &LASheader::header_size),
    field<4, number>(las_1_0, "offset_to_point_data", &LASheader::offset_to_point_data),
    field<4, number>(las_1_0, "number_of_variable_length_records", &LASheader::number_of_variable_length_records),
    field<1, number>(las_1_0, "point_data_format", &LASheader::point_data_format),
    field<2, number>(las_1_0, "point_data_record_length", &LASheader::point_data_record_length),
    field<4, number>(las_1_0, "number_of_point_records", &LASheader::number_of_point_records),
    field<20, numbers>(las_1_0, "number_of_points_by_return", &LASheader::number_of_points_by_return),
    field<8, number>(las_1_0, "x_scale_factor", &LASheader::x_scale_factor),
    field<8, number>(las_1_0, "y_scale_factor", &LASheader::y_scale_factor),
    field<8, number>(las_1_0, "z_scale_factor", &LASheader::z_scale_factor),
    field<8, number>(las_1_0, "x_offset", &LASheader::x_offset),
    field<8, number>(las_1_0, "y_offset", &LASheader::y_offset),
    field<8, number>(las_1_0, "z_offset", &LASheader::z_offset),
    field<8, number>(las_1_0, "max_x", &LASheader::max_x),
    field<8, number>(las_1_0, "min_x", &LASheader::min_x),
    field<8, number>(las_1_0, "max_y", &LASheader::max_y),
    field<8, number>(las_1_0, "min_y", &LASheader::min_y),
    field<8, number>(las_1_0, "max_z", &LASheader::max_z),
    field<8, number>(las_1_0, "min_z", &LASheader::min_z),
    field<8, number>(las_1_3, "start_of_waveform_data_packet_record",
                     &LASheader::start_of_waveform_data_packet_record),
    field<8, number>(las_1_4, "start_of_first_extended_variable_length_record",
                     &LASheader::start_of_first_extended_variable_length_record),
    field<4, number>(las_1_4, "number_of_extended_variable_length_records",
                     &LASheader::number_of_extended_variable_length_records),
    field<8, number>(las_1_4, "extended_number_of_point_records", &LASheader::extended_number_of_point_records),
    field<120, numbers>(las_1_4, "extended_number_of_points_by_return",
                        &LASheader::extended_number_of_points_by_return));

constexpr size_t count = std::tuple_size_v<std::decay_t<decltype(fields)>>;

template <size_t... I>
constexpr std::array<uint32_t, count + 1> offsets_of(std::index_sequence<I...>) {
  const uint32_t widths[count] = {std::decay_t<decltype(std::get<I>(fields))>::bytes...};
  std::array<uint32_t, count + 1> offsets{};
  for (size_t i = 0; i < count; i++) offsets[i + 1] = offsets[i] + widths[i];
  return offsets;
}

// Where each field begins; the last entry is where the last one ends.
inline constexpr std::array<uint32_t, count + 1> offsets = offsets_of(std::make_index_sequence<count>{});

template <size_t... I>
constexpr bool parts_in_file_order(std::index_sequence<I...>) {
  const LASheaderPart parts[count] = {std::get<I>(fields).part...};
  for (size_t i = 1; i < count; i++) {
    if (parts[i] < parts[i - 1]) return false;
  }
  return true;
}

// Where the fields of `part` and of the parts before it end.
template <size_t... I>
constexpr uint32_t end_of(LASheaderPart part, std::index_sequence<I...>) {
  const LASheaderPart parts[count] = {std::get<I>(fields).part...};
  uint32_t end = 0;
  for (size_t i = 0; i < count; i++) {
    if (parts[i] <= part) end = offsets[i + 1];
  }
  return end;
}

static_assert(parts_in_file_order(std::make_index_sequence<count>{}), "each version adds its fields after the others");
static_assert(end_of(las_1_0, std::make_index_sequence<count>{}) == LASheader::header_size_10,
              "the fields of every version fill the 227 bytes of a LAS 1.0 to 1.2 header");
static_assert(end_of(las_1_3, std::make_index_sequence<count>{}) == LASheader::header_size_13,
              "a LAS 1.3 header adds 8 bytes");
static_assert(end_of(las_1_4, std::make_index_sequence<count>{}) == LASheader::header_size_14,
              "a LAS 1.4 header adds 140 bytes");

template <typename Visit, size_t... I>
bool visit_each(Visit& visit, std::index_sequence<I...>) {
  return (visit(std::get<I>(fields), offsets[I]) && ...);
}

}  // namespace lasheader_layout

// Calls visit(field, offset) on every field in file order, `field` being a
// LASheaderField and `offset` where it begins in the file, and stops at the
// first call that returns false. Returns whether every call returned true.
template <typename Visit>
bool for_each_lasheader_field(Visit&& visit) {
  return lasheader_layout::visit_each(visit, std::make_index_sequence<lasheader_layout::count>{});
}

// The same on the fields of one part only.
template <typename Visit>
bool for_each_lasheader_field(LASheaderPart part, Visit&& visit) {
  return for_each_lasheader_field(
      [&](const auto& field, uint32_t offset) { return field.part != part || visit(field, offset); });
}

// Copies the values of every public header field, and nothing else: the
// records, user data and attributes stay where they are.
void copy_lasheader_fields(const LASheader& from, LASheader& to);

#endif
