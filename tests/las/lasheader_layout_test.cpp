// The header layout against the public header block of the LAS standard:
// every field, in order, at its offset, with its width, kind and version.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "las/lasheader_layout.h"

namespace {

// One visited field: its name, its byte offset in the header, and the width, kind and version part
// the layout reports for it.
struct Row {
  std::string name;
  uint32_t offset;
  uint32_t width;
  LASheaderFieldKind kind;
  LASheaderPart part;
};

// Collects the fields in visiting order, either of every part or of only the part given.
std::vector<Row> layout_rows(const LASheaderPart* only = nullptr) {
  std::vector<Row> rows;
  auto collect = [&rows](const auto& field, uint32_t offset) {
    using Field = std::decay_t<decltype(field)>;
    rows.push_back({field.name, offset, Field::bytes, Field::kind, field.part});
    // Returning true lets the walk go on to the next field.
    return true;
  };
  // Every visit returns true, so the walk should report success; the last test shows that a false
  // visit makes it report failure.
  EXPECT_TRUE(only ? for_each_lasheader_field(*only, collect) : for_each_lasheader_field(collect));
  return rows;
}

TEST(LASheaderLayout, FieldsStandAtTheirOffsetsInTheStandard) {
  constexpr LASheaderFieldKind bytes = LASheaderFieldKind::bytes;
  constexpr LASheaderFieldKind number = LASheaderFieldKind::number;
  constexpr LASheaderFieldKind numbers = LASheaderFieldKind::numbers;
  constexpr LASheaderPart las_1_0 = LASheaderPart::las_1_0;
  constexpr LASheaderPart las_1_3 = LASheaderPart::las_1_3;
  constexpr LASheaderPart las_1_4 = LASheaderPart::las_1_4;
  // Expected rows in file order. Each offset is the previous one plus its width:
  // number_of_points_by_return is five 4-byte counts from 111, so x_scale_factor starts at 131.
  // min_z ends at 227, where the LAS 1.3 field begins.
  const Row standard[] = {
      {"file_signature", 0, 4, bytes, las_1_0},
      {"file_source_ID", 4, 2, number, las_1_0},
      {"global_encoding", 6, 2, number, las_1_0},
      {"project_ID_GUID_data_1", 8, 4, number, las_1_0},
      {"project_ID_GUID_data_2", 12, 2, number, las_1_0},
      {"project_ID_GUID_data_3", 14, 2, number, las_1_0},
      {"project_ID_GUID_data_4", 16, 8, bytes, las_1_0},
      {"version_major", 24, 1, number, las_1_0},
      {"version_minor", 25, 1, number, las_1_0},
      {"system_identifier", 26, 32, bytes, las_1_0},
      {"generating_software", 58, 32, bytes, las_1_0},
      {"file_creation_day", 90, 2, number, las_1_0},
      {"file_creation_year", 92, 2, number, las_1_0},
      {"header_size", 94, 2, number, las_1_0},
      {"offset_to_point_data", 96, 4, number, las_1_0},
      {"number_of_variable_length_records", 100, 4, number, las_1_0},
      {"point_data_format", 104, 1, number, las_1_0},
      {"point_data_record_length", 105, 2, number, las_1_0},
      {"number_of_point_records", 107, 4, number, las_1_0},
      {"number_of_points_by_return", 111, 20, numbers, las_1_0},
      {"x_scale_factor", 131, 8, number, las_1_0},
      {"y_scale_factor", 139, 8, number, las_1_0},
      {"z_scale_factor", 147, 8, number, las_1_0},
      {"x_offset", 155, 8, number, las_1_0},
      {"y_offset", 163, 8, number, las_1_0},
      {"z_offset", 171, 8, number, las_1_0},
      {"max_x", 179, 8, number, las_1_0},
      {"min_x", 187, 8, number, las_1_0},
      {"max_y", 195, 8, number, las_1_0},
      {"min_y", 203, 8, number, las_1_0},
      {"max_z", 211, 8, number, las_1_0},
      {"min_z", 219, 8, number, las_1_0},
      {"start_of_waveform_data_packet_record", 227, 8, number, las_1_3},
      {"start_of_first_extended_variable_length_record", 235, 8, number, las_1_4},
      {"number_of_extended_variable_length_records", 243, 4, number, las_1_4},
      {"extended_number_of_point_records", 247, 8, number, las_1_4},
      {"extended_number_of_points_by_return", 255, 120, numbers, las_1_4},
  };
  const std::vector<Row> rows = layout_rows();
  // A count mismatch stops here, before the loop indexes past the shorter list.
  ASSERT_EQ(rows.size(), std::size(standard));
  for (size_t i = 0; i < rows.size(); i++) {
    const Row& s = standard[i];
    SCOPED_TRACE(s.name);
    EXPECT_EQ(rows[i].name, s.name);
    EXPECT_EQ(rows[i].offset, s.offset);
    EXPECT_EQ(rows[i].width, s.width);
    EXPECT_EQ(rows[i].kind, s.kind);
    EXPECT_EQ(rows[i].part, s.part);
  }
}

// Walking one version's part visits its fields only, from where the part
// before it ends, up to the standard header size of that version; a visit
// that fails stops the walk there.
TEST(LASheaderLayout, PartsAreWalkedOnTheirOwn) {
  // First field, start, end and count per part. LAS 1.0 has 32 fields over 0..227, LAS 1.3 adds
  // one 8-byte field ending at 235, and LAS 1.4 adds four fields of 8, 4, 8 and 120 bytes ending
  // at 375.
  const struct {
    LASheaderPart part;
    const char* first;
    uint32_t begin;
    uint32_t end;
    size_t fields;
  } parts[] = {
      {LASheaderPart::las_1_0, "file_signature", 0, LASheader::header_size_10, 32},
      {LASheaderPart::las_1_3, "start_of_waveform_data_packet_record", 227, LASheader::header_size_13, 1},
      {LASheaderPart::las_1_4, "start_of_first_extended_variable_length_record", 235, LASheader::header_size_14, 4},
  };
  for (const auto& p : parts) {
    SCOPED_TRACE(p.first);
    const std::vector<Row> rows = layout_rows(&p.part);
    ASSERT_EQ(rows.size(), p.fields);
    EXPECT_EQ(rows.front().name, p.first);
    EXPECT_EQ(rows.front().offset, p.begin);
    // The last field must end exactly at the version's header size, so each part leaves no gap
    // before the next.
    EXPECT_EQ(rows.back().offset + rows.back().width, p.end);
    for (const Row& r : rows) EXPECT_EQ(r.part, p.part) << r.name;
  }

  std::vector<std::string> visited;
  // The visitor returns false on its third call, so the walk stops after three fields and reports
  // failure.
  EXPECT_FALSE(for_each_lasheader_field([&visited](const auto& field, uint32_t) {
    visited.push_back(field.name);
    return visited.size() < 3;
  }));
  EXPECT_EQ(visited, (std::vector<std::string>{"file_signature", "file_source_ID", "global_encoding"}));
}

}  // namespace
