// The raster readers: ASC written by hand and by GDAL, BIL written by GDAL
// and by hand (with and without a world file, either byte order), DTM from
// its layout with its geokeys; cell centres become points, no-data cells
// none; damaged rasters end with a message and allocate nothing for their
// announced size.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/lasreader_asc.h"
#include "io/lasreader_bil.h"
#include "io/lasreader_dtm.h"
#include "io/otherformats_files.h"
#include "las/lasvlr.h"
#include "support/tempdir.h"

namespace {

using lastest::TempDir;
using otherformats::append;
using otherformats::dtm_file;
using otherformats::read_all;
using otherformats::XYZ;

// A 3-row, 4-column grid with one no-data cell (first row, first column),
// lower-left corner (100, 200), cell size 2: the points in file order
// (north row first).
const char* const grid_rows[] = {"-9999 11 12 13", "20 21 22 23", "30.5 31 32 33"};

// Builds the expected points in file order: north row first, no-data cells skipped. Centres lie
// half a cell inside the corner: x = 101 + 2c and y = 201 + 2(2 - r), so row 0, column 1 gives
// (103, 205, 11).
std::vector<XYZ> grid_points() {
  std::vector<XYZ> points;
  const double values[3][4] = {{-9999, 11, 12, 13}, {20, 21, 22, 23}, {30.5, 31, 32, 33}};
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 4; c++) {
      if (values[r][c] == -9999) continue;
      points.push_back({101.0 + 2 * c, 201.0 + 2 * (2 - r), values[r][c]});
    }
  }
  return points;
}

// The given header followed by the three grid rows, one per line.
std::string asc_text(const std::string& header) {
  std::string text = header;
  for (const char* row : grid_rows) text += std::string(row) + "\n";
  return text;
}

TEST(LASreaderASC, CellCentresBecomePointsAndNoDataCellsNone) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    bool comma;
  };
  // The "centres" case gives XLLCENTER 101, the corner plus half a cell. Cases without
  // NODATA_value still skip -9999. Values may run across line ends, since cells are counted, not
  // lines. "30,5" reads as 30.5 only with set_comma_not_point(true).
  const Case cases[] = {
      {"corners", asc_text("ncols 4\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 2\nNODATA_value -9999\n"), false},
      {"centres, upper case", asc_text("NCOLS 4\nNROWS 3\nXLLCENTER 101\nYLLCENTER 201\nCELLSIZE 2\n"), false},
      {"values across line ends", "ncols 4\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 2\n"
                                  "-9999 11\n12 13 20 21 22\n23 30.5 31 32 33\n", false},
      {"decimal commas", "ncols 4\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 2\n"
                         "-9999 11 12 13\n20 21 22 23\n30,5 31 32 33\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LASreaderASC reader;
    reader.set_comma_not_point(c.comma);
    ASSERT_TRUE(reader.open(dir.write("grid.asc", c.text).c_str()));
    // 12 cells less the one no-data cell give 11 points.
    EXPECT_EQ(reader.npoints, 11);
    // max_x is 107 = 101 + 2 * 3 and max_y is 205 = 201 + 2 * 2. min_z is 11 because -9999 is not
    // counted.
    EXPECT_EQ(reader.header.min_x, 101.0);
    EXPECT_EQ(reader.header.max_x, 107.0);
    EXPECT_EQ(reader.header.max_y, 205.0);
    EXPECT_EQ(reader.header.min_z, 11.0);
    EXPECT_EQ(reader.header.max_z, 33.0);
    EXPECT_EQ(read_all(reader), grid_points());
    // The reader adds a raster VLR of 80 bytes. Its lower-left x, a double at byte 56, is expected
    // to be the corner 100 even when the file gave the centre 101.
    const LASvlr* raster = reader.header.get_vlr("Raster QPK", 7113);
    ASSERT_NE(raster, nullptr);
    ASSERT_EQ(raster->record_length_after_header, 80);
    double llx = 0.0;
    std::memcpy(&llx, raster->data + 56, 8);
    EXPECT_EQ(llx, 100.0);
  }
}

TEST(LASreaderASC, RescaledVariantAndShortFile) {
  TempDir dir;
  // The scales are taken from the constructor, not left at the reader's own.
  LASreaderASCrescale rescaled(0.5, 0.5, 0.25);
  ASSERT_TRUE(rescaled.open(
      dir.write("grid.asc", asc_text("ncols 4\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 2\n")).c_str()));
  EXPECT_EQ(rescaled.header.x_scale_factor, 0.5);
  EXPECT_EQ(rescaled.header.z_scale_factor, 0.25);
  ASSERT_TRUE(rescaled.read_point());
  // The first point read is (103, 205, 11) because the -9999 cell gives none, so X is (103 -
  // offset) / 0.5.
  EXPECT_EQ(rescaled.point.X, static_cast<int32_t>((103.0 - rescaled.header.x_offset) / 0.5));

  LASreaderASC reader;
  testing::internal::CaptureStderr();
  // Only 6 of 12 values are present: a full row of 4 plus 2. A warning is expected at open and
  // again while reading, and npoints counts just the 6.
  ASSERT_TRUE(reader.open(dir.write("short.asc", "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
                                                  "1 2 3 4\n5 6\n").c_str()));
  const std::string open_messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(open_messages.find("WARNING: end-of-file after 1 of 3 rows and 2 of 4 cols. read 6 points"),
            std::string::npos)
      << open_messages;
  EXPECT_EQ(reader.npoints, 6);
  std::string messages;
  EXPECT_EQ(read_all(reader, &messages).size(), 6u);
  EXPECT_NE(messages.find("WARNING: end-of-file after"), std::string::npos);
}

// Damaged rasters of every reader: a message, no points beyond the data,
// and no allocation for the size the header claims.
TEST(RasterReaders, DamagedRastersEndWithAMessage) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    bool opens;
    int64_t points;
    const char* message;
  };
  std::string bad_signature = dtm_file(2, 2, 0, 0, 1, 0, {1, 2, 3, 4});
  // Changing byte 3 breaks the signature, so open must fail.
  bad_signature[3] = 'X';
  std::string bad_type = dtm_file(2, 2, 0, 0, 1, 0, {1, 2, 3, 4});
  // Sets the byte the test expects to be read as the data type to 9, an unknown type.
  bad_type[21 + 61 + 4 + 56 + 8 + 4] = 9;
  // The huge ASC and DTM cases must open and give only the values actually present, 3 and 4,
  // without allocating for their announced sizes. Reading an ASC stops at the first token that is
  // not a number, so "1 x 3 4" gives one point.
  const Case cases[] = {
      {"ASC without a header", "a.asc", "1 2 3\n4 5 6\n", false, 0, "ERROR: was not able to find header"},
      {"ASC without cellsize", "a.asc", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\n1 2\n", false, 0,
       "ERROR: was not able to find header"},
      {"ASC of two billion squared cells", "a.asc",
       "ncols 2000000000\nnrows 2000000000\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 3\n", true, 3,
       "WARNING: end-of-file after 0 of 2000000000 rows and 3 of 2000000000 cols"},
      {"ASC with text among the values", "a.asc", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 x 3 4\n",
       true, 1, "WARNING: end-of-file after 0 of 2 rows and 1 of 2 cols"},
      {"ASC of only no data", "a.asc", "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n-9999 -9999\n", true,
       0, "WARNING: ASC raster contains only no data values"},
      {"DTM with a wrong signature", "a.dtm", bad_signature, false, 0, "ERROR: cannot open DTM file"},
      {"DTM of an unknown data type", "a.dtm", bad_type, false, 0, "ERROR: unknown data type 9"},
      {"DTM cut inside its header", "a.dtm", dtm_file(2, 2, 0, 0, 1, 0, {}).substr(0, 150), false, 0,
       "ERROR: cannot open DTM file"},
      {"DTM of huge size with four values", "a.dtm", dtm_file(4000000000u, 4000000000u, 0, 0, 1, 0, {1, 2, 3, 4}),
       true, 4, "WARNING: end-of-file after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write(c.file, c.bytes);
    std::unique_ptr<LASreaderBuilt> reader;
    // ASC names get an ASC reader; every other case here is DTM.
    if (std::string(c.file).find(".asc") != std::string::npos) {
      reader = std::make_unique<LASreaderASC>();
    } else {
      reader = std::make_unique<LASreaderDTM>();
    }
    otherformats::expect_damaged(*reader, path, c.opens, c.points, c.message);
  }
}

// BIL files written by hand: a header, a world file or none, either byte
// order and every pixel type.
TEST(LASreaderBIL, PixelTypesByteOrderAndWorldFile) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* hdr;
    std::string data;
    bool world_file;
    std::vector<XYZ> points;
    const char* message;
  };
  std::string f32;
  for (float v : {1.5f, -9999.0f, 3.5f, 4.5f}) append<float>(f32, v);
  std::string i16_big;
  for (int16_t v : {int16_t{-7}, int16_t{300}, int16_t{9}, int16_t{10}}) otherformats::append_big<int16_t>(i16_big, v);
  std::string u8 = {'\x01', '\x02', '\x03', '\x04'};
  // With the world file, or with ULXMAP/ULYMAP, the first pixel lands at (10, 21) with no
  // half-cell shift. Without either, 1-unit cells start at the origin, so centres are 0.5 and 1.5.
  // The f32 case's -9999 pixel gives no point.
  const Case cases[] = {
      {"f32 with world file", "ncols 2\nnrows 2\nnbands 1\nnbits 32\npixeltype float\nlayout bil\n", f32, true,
       {{10, 21, 1.5}, {10, 20, 3.5}, {11, 20, 4.5}}, ""},
      {"big-endian i16 with map keys", "NCOLS 2\nNROWS 2\nNBANDS 1\nNBITS 16\nPIXELTYPE SIGNEDINT\nBYTEORDER M\n"
                                       "ULXMAP 10\nULYMAP 21\nXDIM 1\nYDIM 1\n",
       i16_big, false, {{10, 21, -7}, {11, 21, 300}, {10, 20, 9}, {11, 20, 10}}, ""},
      {"u8 without world file", "ncols 2\nnrows 2\nnbands 1\nnbits 8\n", u8, false,
       {{0.5, 1.5, 1}, {1.5, 1.5, 2}, {0.5, 0.5, 3}, {1.5, 0.5, 4}}, "WARNING: xdim was not set. setting to 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("r.hdr", c.hdr);
    dir.write("r.bil", c.data);
    // Removes any r.blw left by an earlier case, so only cases with world_file have one.
    std::remove(dir.file("r.blw").c_str());
    if (c.world_file) dir.write("r.blw", "1\n0\n0\n-1\n10\n21\n");
    LASreaderBIL reader;
    testing::internal::CaptureStderr();
    const bool opened = reader.open(dir.file("r.bil").c_str());
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened) << messages;
    EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    EXPECT_EQ(read_all(reader), c.points);
  }
  // The header lacks nrows and the data is empty, so open must fail. A second open asks for x.bix,
  // which is not a BIL name.
  dir.write("x.hdr", "ncols 2\nnbands 1\nnbits 8\n");
  dir.write("x.bil", "");
  LASreaderBIL reader;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(reader.open(dir.file("x.bil").c_str()));
  EXPECT_FALSE(reader.open(dir.file("x.bix").c_str()));
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("WARNING: not able to find all entries in HDR file"), std::string::npos);
  EXPECT_NE(messages.find("ERROR: reading the *.hdr file for"), std::string::npos);
  EXPECT_NE(messages.find("is not a valid BIL file"), std::string::npos);
}

TEST(LASreaderDTM, ColumnsFromSouthToNorthEveryDataType) {
  TempDir dir;
  // 2 columns of 3 rows, origin (1000, 2000), spacing 10: cell centres at
  // x 1005, 1015 and y 2005, 2015, 2025; one no-data value.
  const std::vector<double> values = {1, 2, -9999, 4, 5, 6};
  // Values run column by column from south to north: column 0 holds 1, 2 and no data at y 2005,
  // 2015 and 2025. Every data type 0 to 3 must give the same five points and the geokeys.
  for (int16_t type = 0; type <= 3; type++) {
    SCOPED_TRACE(type);
    LASreaderDTM reader;
    ASSERT_TRUE(reader.open(dir.write("t.dtm", dtm_file(2, 3, 1000, 2000, 10, type, values)).c_str()));
    const std::vector<XYZ> expected = {
        {1005, 2005, 1}, {1005, 2015, 2}, {1015, 2005, 4}, {1015, 2015, 5}, {1015, 2025, 6}};
    EXPECT_EQ(read_all(reader), expected);
    EXPECT_EQ(reader.header.vlr_geo_key_entries != nullptr, true);
  }
}

TEST(LASreaderDTM, ProjectionsBecomeEpsgCodes) {
  struct Case {
    int system, zone, datum, epsg;
  };
  // Systems 2 and 3 are UTM and state plane, as the messages below show. Unknown combinations
  // return 0, and two of them must print why.
  const Case cases[] = {{2, 17, 2, 26917}, {2, 32, 2, 25832}, {2, 10, 1, 26710}, {2, 33, 3, 32633},
                        {2, 40, 2, 0},     {3, 1601, 2, 2205}, {3, 5200, 2, 32161}, {3, 9999, 2, 0},
                        {3, 101, 1, 0}};
  testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    EXPECT_EQ(LASreaderDTM::epsg_code(c.system, c.zone, c.datum), c.epsg) << c.system << " " << c.zone;
  }
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("UTM zone 40 for NAD83 out-of-range"), std::string::npos);
  EXPECT_NE(messages.find("state plane NAD83 zone 9999 not implemented"), std::string::npos);

  TempDir dir;
  LASreaderDTM reader;
  // A 1x1 DTM gets five geokeys. Entry 1, key 3072, holds 26917, the code the table above gives
  // for system 2, zone 17, datum 2.
  ASSERT_TRUE(reader.open(dir.write("u.dtm", dtm_file(1, 1, 0, 0, 1, 0, {5})).c_str()));
  ASSERT_NE(reader.header.vlr_geo_key_entries, nullptr);
  EXPECT_EQ(reader.header.vlr_geo_keys->number_of_keys, 5);
  EXPECT_EQ(reader.header.vlr_geo_key_entries[1].key_id, 3072);
  EXPECT_EQ(reader.header.vlr_geo_key_entries[1].value_offset, 26917);
}

// GDAL writes the ASC and BIL files from a GeoTIFF made from the same grid.
TEST(RasterReaders, GdalWrittenRastersReadToTheCellCentres) {
  // Runs only where gdal_translate is installed. The grid goes through a Float32 GeoTIFF to GDAL's
  // ASC and BIL writers, and both must read back to the same cell centres as the hand-written
  // grid.
  if (!otherformats::have_tool("gdal_translate")) GTEST_SKIP() << "gdal_translate (gdal-bin) is not installed";
  TempDir dir;
  dir.write("src.asc", asc_text("ncols 4\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 2\nNODATA_value -9999\n"));
  const std::string cd = "cd '" + dir.get_path() + "' && ";
  ASSERT_EQ(std::system((cd + "gdal_translate -q -of GTiff -ot Float32 src.asc grid.tif").c_str()), 0);
  ASSERT_EQ(std::system((cd + "gdal_translate -q -of AAIGrid grid.tif gdal.asc").c_str()), 0);
  ASSERT_EQ(std::system((cd + "gdal_translate -q -of EHdr grid.tif gdal.bil").c_str()), 0);
  LASreaderASC asc;
  ASSERT_TRUE(asc.open(dir.file("gdal.asc").c_str()));
  EXPECT_EQ(read_all(asc), grid_points());
  LASreaderBIL bil;
  std::string messages;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(bil.open(dir.file("gdal.bil").c_str()));
  messages = testing::internal::GetCapturedStderr();
  // On failure, prints the BIL reader's messages from open.
  EXPECT_EQ(read_all(bil), grid_points()) << messages;
}

}  // namespace
