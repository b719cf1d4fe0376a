/*
 * Checks how LASitem turns a point data format number and a record length into the ordered list of
 * items that make up one point record, and checks the per-type size and name table. Formats 0 to
 * 10 are tested at their base size and with extra bytes added. Records shorter than the base size
 * must print a warning to stderr and get a list for the base size only. Unknown formats must
 * return false, print nothing and leave the list empty.
 */
#include "las/lasitem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using T = LASitem::Type;

// One row per format: base_size is the sum of the fixed sizes of the core items, e.g. format 5 is
// 20 + 8 + 6 + 29 = 63.
struct FormatCase {
  int format;
  uint16_t base_size;
  std::vector<T> core;
  // Type expected for the trailing item that covers extra bytes: BYTE for formats 0 to 5, BYTE14
  // for formats 6 to 10.
  T extra_type;
};

const FormatCase format_cases[] = {
    {0, 20, {LASitem::POINT10}, LASitem::BYTE},
    {1, 28, {LASitem::POINT10, LASitem::GPSTIME11}, LASitem::BYTE},
    {2, 26, {LASitem::POINT10, LASitem::RGB12}, LASitem::BYTE},
    {3, 34, {LASitem::POINT10, LASitem::GPSTIME11, LASitem::RGB12}, LASitem::BYTE},
    {4, 57, {LASitem::POINT10, LASitem::GPSTIME11, LASitem::WAVEPACKET13}, LASitem::BYTE},
    {5, 63, {LASitem::POINT10, LASitem::GPSTIME11, LASitem::RGB12, LASitem::WAVEPACKET13}, LASitem::BYTE},
    {6, 30, {LASitem::POINT14}, LASitem::BYTE14},
    {7, 36, {LASitem::POINT14, LASitem::RGB14}, LASitem::BYTE14},
    {8, 38, {LASitem::POINT14, LASitem::RGBNIR14}, LASitem::BYTE14},
    {9, 59, {LASitem::POINT14, LASitem::WAVEPACKET14}, LASitem::BYTE14},
    {10, 67, {LASitem::POINT14, LASitem::RGBNIR14, LASitem::WAVEPACKET14}, LASitem::BYTE14},
};

// Adds up item sizes so a test can compare the list's total against the record length.
int sum_of_sizes(const std::vector<LASitem>& items) {
  int sum = 0;
  for (const LASitem& item : items) sum += item.size;
  return sum;
}

TEST(LASitem, EveryFormatHasItsItemsAndRecordLength) {
  // 65535 - 67 is the largest extra that keeps format 10's record length (67 + 65468 = 65535)
  // inside uint16_t, and 0 checks that no extra item is added.
  const int extras[] = {0, 1, 2, 100, 65535 - 67};
  for (const FormatCase& c : format_cases) {
    EXPECT_EQ(LASitem::base_size(static_cast<uint8_t>(c.format)), c.base_size);
    for (int extra : extras) {
      SCOPED_TRACE(testing::Message() << "format " << c.format << " extra " << extra);
      const uint16_t record_length = static_cast<uint16_t>(c.base_size + extra);
      std::vector<LASitem> items;
      ASSERT_TRUE(LASitem::items_of_point_type(static_cast<uint8_t>(c.format), record_length, items));
      // An extra-bytes item is expected only when the record is longer than the base size.
      ASSERT_EQ(items.size(), c.core.size() + (extra > 0 ? 1 : 0));
      for (size_t i = 0; i < c.core.size(); i++) {
        // Core items must appear in the table's order, each with its fixed size and 0 as the third
        // argument.
        EXPECT_EQ(items[i], LASitem(c.core[i], LASitem::fixed_size(c.core[i]), 0));
      }
      if (extra > 0) {
        // The extra item takes all bytes past the base size, e.g. format 3 with extra 100 gives an
        // item of size 100.
        EXPECT_EQ(items.back(), LASitem(c.extra_type, static_cast<uint16_t>(extra), 0));
      }
      EXPECT_EQ(sum_of_sizes(items), record_length);
    }
  }
}

// A record shorter than its format needs gets a warning giving the shortfall, e.g. 34 - 30 = 4 for
// format 3, and the items are still built for the base size.
TEST(LASitem, ShortRecordWarnsAndDropsExtraBytes) {
  struct Case {
    int format;
    uint16_t point_size;
    size_t items;
    const char* warning;
  };
  const Case cases[] = {
      {3, 30, 3, "WARNING: point size 30 too small by 4 bytes for point type 3. assuming point_size of 34\n"},
      {1, 26, 2, "WARNING: point size 26 too small by 2 bytes for point type 1. assuming point_size of 28\n"},
      {10, 0, 3, "WARNING: point size 0 too small by 67 bytes for point type 10. assuming point_size of 67\n"},
      {6, 29, 1, "WARNING: point size 29 too small by 1 bytes for point type 6. assuming point_size of 30\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    std::vector<LASitem> items;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(LASitem::items_of_point_type(static_cast<uint8_t>(c.format), c.point_size, items));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
    EXPECT_EQ(items.size(), c.items);
    // The items cover the base size, not the smaller point_size passed in, and no extra-bytes item
    // is added.
    EXPECT_EQ(sum_of_sizes(items), LASitem::base_size(static_cast<uint8_t>(c.format)));
  }
}

TEST(LASitem, UnknownFormatGivesNoList) {
  for (int format : {11, 63, 127, 128, 255}) {
    SCOPED_TRACE(format);
    // The list starts non-empty so the test shows that a failed call empties it.
    std::vector<LASitem> items = {LASitem(LASitem::POINT10, 20)};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LASitem::items_of_point_type(static_cast<uint8_t>(format), 40, items));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(items.empty());
    // base_size reports 0 for any format it does not know.
    EXPECT_EQ(LASitem::base_size(static_cast<uint8_t>(format)), 0);
  }
}

// Type codes 1 to 5 and anything above 14 are unknown. BYTE and BYTE14 have fixed size 0 because
// their size comes from the record length.
TEST(LASitem, TypeTable) {
  struct Case {
    uint32_t type;
    bool known;
    uint16_t size;
    const char* name;
  };
  const Case cases[] = {
      {0, true, 0, "BYTE"},          {1, false, 0, "UNKNOWN"},       {5, false, 0, "UNKNOWN"},
      {6, true, 20, "POINT10"},      {7, true, 8, "GPSTIME11"},      {8, true, 6, "RGB12"},
      {9, true, 29, "WAVEPACKET13"}, {10, true, 30, "POINT14"},      {11, true, 6, "RGB14"},
      {12, true, 8, "RGBNIR14"},     {13, true, 29, "WAVEPACKET14"}, {14, true, 0, "BYTE14"},
      {15, false, 0, "UNKNOWN"},     {65535, false, 0, "UNKNOWN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(LASitem::is_known_type(c.type), c.known);
    EXPECT_EQ(LASitem::fixed_size(c.type), c.size);
    EXPECT_STREQ(LASitem::type_name(c.type), c.name);
  }
  // is_extra_bytes is true for BYTE14 and false for a core type such as POINT14.
  EXPECT_TRUE(LASitem(LASitem::BYTE14, 3).is_extra_bytes());
  EXPECT_FALSE(LASitem(LASitem::POINT14, 30).is_extra_bytes());
}

}  // namespace
