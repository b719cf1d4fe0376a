/*
 * Reads PLANS-PC binary DTM rasters. open checks the 200-byte header and reads the origin,
 * spacing, grid size and sample type. It turns the coordinate system into geokeys through
 * epsg_code and add_geo_keys, sets the box of the cell centres, and hands over to finish_open. The
 * raster base then fetches samples one at a time through next_value, places each by its running
 * index with cell_xy and cell_col_row, and returns to the first sample with rewind_data. Samples
 * are stored column by column, so an index splits into column index / nrows and row index % nrows.
 */
#include "io/lasreader_dtm.h"

#include <cmath>
#include <cstring>

#include "las/lasvlr.h"

namespace {

// NAD83 state plane zone codes and their EPSG codes.
constexpr int state_plane_nad83[][2] = {
    {101, 26929},  {102, 26930},  {201, 26948},  {202, 26949},  {203, 26950},  {301, 26951},  {302, 26952},
    {401, 26941},  {402, 26942},  {403, 26943},  {404, 26944},  {405, 26945},  {406, 26946},  {501, 26953},
    {502, 26954},  {503, 26955},  {600, 26956},  {700, 26957},  {901, 26958},  {902, 26959},  {903, 26960},
    {1001, 26966}, {1002, 26967}, {1101, 26968}, {1102, 26969}, {1103, 26970}, {1201, 26971}, {1202, 26972},
    {1301, 26973}, {1302, 26974}, {1401, 26975}, {1402, 26976}, {1501, 26977}, {1502, 26978}, {1601, 2205},
    {1602, 2205},  {1701, 26981}, {1702, 26982}, {1801, 26983}, {1802, 26984}, {1900, 26985}, {2001, 26986},
    {2002, 26987}, {2111, 26988}, {2112, 26989}, {2113, 26990}, {2201, 26991}, {2202, 26992}, {2203, 26993},
    {2301, 26994}, {2302, 26995}, {2401, 26996}, {2402, 26997}, {2403, 26998}, {2500, 32100}, {2600, 32104},
    {2701, 32107}, {2702, 32108}, {2703, 32109}, {2800, 32110}, {2900, 32111}, {3001, 32112}, {3002, 32113},
    {3003, 32114}, {3101, 32115}, {3102, 32116}, {3103, 32117}, {3104, 32118}, {3200, 32119}, {3301, 32120},
    {3302, 32121}, {3401, 32122}, {3402, 32123}, {3501, 32124}, {3502, 32125}, {3601, 32126}, {3602, 32127},
    {3701, 32128}, {3702, 32129}, {3800, 32130}, {3900, 32133}, {4001, 32134}, {4002, 32135}, {4100, 32136},
    {4201, 32137}, {4202, 32138}, {4203, 32139}, {4204, 32140}, {4205, 32141}, {4301, 32142}, {4302, 32143},
    {4303, 32144}, {4400, 32145}, {4501, 32146}, {4502, 32147}, {4601, 32148}, {4602, 32149}, {4701, 32150},
    {4702, 32151}, {4801, 32152}, {4802, 32153}, {4803, 32154}, {4901, 32155}, {4902, 32156}, {4903, 32157},
    {4904, 32158}, {5001, 26931}, {5002, 26932}, {5003, 26933}, {5004, 26934}, {5005, 26935}, {5006, 26936},
    {5007, 26937}, {5008, 26938}, {5009, 26939}, {5010, 26940}, {5101, 26961}, {5102, 26962}, {5103, 26963},
    {5104, 26964}, {5105, 26965}, {5200, 32161},
};

}  // namespace

// UTM needs a zone from 1 to 160. NAD27 and NAD83 add the zone to a base: NAD83 zone 17 gives
// 26900 + 17 = 26917. WGS84 accepts any zone in that range.
int LASreaderDTM::epsg_code(int coordinate_system, int zone, int horizontal_datum) {
  if (coordinate_system == 2 && zone >= 1 && zone <= 160) {
    if (horizontal_datum == 1) {
      if (zone >= 3 && zone <= 22) return 26700 + zone;
      std::fprintf(stderr, "UTM zone %d for NAD27 out-of-range\n", zone);
    } else if (horizontal_datum == 2) {
      if (zone >= 3 && zone <= 22) return 26900 + zone;
      if (zone >= 28 && zone <= 38) return 25800 + zone;
      std::fprintf(stderr, "UTM zone %d for NAD83 out-of-range\n", zone);
    } else if (horizontal_datum == 3) {
      return 32600 + zone;
    }
    // A horizontal datum other than 1 to 3 returns 0 without a message.
    return 0;
  }
  // State plane codes are looked up only for NAD83, by a linear search of the zone table; the
  // first matching entry wins.
  if (coordinate_system == 3 && horizontal_datum == 2) {
    for (const auto& entry : state_plane_nad83) {
      if (entry[0] == zone) return entry[1];
    }
    std::fprintf(stderr, "state plane NAD83 zone %d not implemented\n", zone);
  }
  // Any other coordinate system returns 0 without a message.
  return 0;
}

void LASreaderDTM::add_geo_keys(int xy_units, int z_units, int coordinate_system, int zone, int horizontal_datum,
                                int vertical_datum) {
  const int epsg = epsg_code(coordinate_system, zone, horizontal_datum);
  // Without an EPSG code, no geokeys are added at all.
  if (epsg == 0) return;
  // Two keys are always added and at most three optional ones, so five entries are enough.
  LASvlr_key_entry keys[5];
  int n = 0;
  // Each entry has location 0 and count 1, so the value is held in the entry itself, as GeoTIFF
  // keys allow.
  auto add = [&](uint16_t id, int value) { keys[n++] = {id, 0, 1, static_cast<uint16_t>(value)}; };
  add(1024, 1);
  add(3072, epsg);
  // Units 0 (feet) and 1 (metres) map to the EPSG foot and metre codes; any other value adds no
  // key.
  if (xy_units == 0 || xy_units == 1) add(3076, xy_units == 0 ? 9002 : 9001);
  if (z_units == 0 || z_units == 1) add(4099, z_units == 0 ? 9002 : 9001);
  // Vertical datums 1 to 3 map in order to the three vertical codes; any other value adds no key.
  if (vertical_datum >= 1 && vertical_datum <= 3) add(4096, vertical_datum == 1 ? 5102 : vertical_datum == 2 ? 5103 : 5030);
  if (!header.set_geo_keys(n, keys)) std::fprintf(stderr, "WARNING: cannot add the geokeys\n");
}

bool LASreaderDTM::open(const char* name) {
  if (!begin_binary_file("DTM", name)) return false;
  // The buffer is zeroed so that a short read leaves no stale bytes behind, though such a file is
  // still rejected below.
  uint8_t raw[header_bytes] = {};
  const size_t got = std::fread(raw, 1, header_bytes, file);
  char signature[22] = {};
  // The 21 bytes cover the 20 characters of the literal plus its terminating zero, which memcmp
  // also compares.
  std::memcpy(signature, raw, 21);
  if (got != header_bytes || std::memcmp(signature, "PLANS-PC BINARY .DTM", 21) != 0) {
    // Unprintable bytes become '?' so that the message stays readable.
    for (char& c : signature) c = (c != '\0' && (c < ' ' || c > '~')) ? '?' : c;
    std::fprintf(stderr, "ERROR: cannot open DTM file '%s', wrong signature '%21s'\n", name, signature);
    close_file();
    return false;
  }
  // Skips the 21-byte signature and the 61-byte name. The fields read below end at byte 164, and
  // the 36 reserved bytes fill the rest up to 200.
  const uint8_t* p = raw + 21 + 61;
  const float version = take_field<float>(p);
  origin_x = take_field<double>(p);
  origin_y = take_field<double>(p);
  (void)take_field<double>(p);  // min z: the first pass finds the true range
  (void)take_field<double>(p);  // max z
  const double rotation = take_field<double>(p);
  xdim = take_field<double>(p);
  ydim = take_field<double>(p);
  ncols = take_field<uint32_t>(p);
  nrows = take_field<uint32_t>(p);
  const int xy_units = take_field<int16_t>(p);
  const int z_units = take_field<int16_t>(p);
  data_type = take_field<int16_t>(p);
  const int coordinate_system = take_field<int16_t>(p);
  const int zone = take_field<int16_t>(p);
  const int horizontal_datum = take_field<int16_t>(p);
  const int vertical_datum = take_field<int16_t>(p);
  // The version is a float, so it is compared against 3.1 with a 1e-6 tolerance.
  if (std::fabs(version - 3.1f) > 1e-6f) std::fprintf(stderr, "WARNING: expected 3.1 but version is %1.1f\n", version);
  // A nonzero rotation only produces a warning; the grid is still laid out without rotation.
  if (rotation != 0.0) std::fprintf(stderr, "WARNING: expected 0.0 but rotation is %g\n", rotation);
  // data_type is checked here because next_value uses it to index its size table.
  if (data_type < 0 || data_type > 3) {
    std::fprintf(stderr, "ERROR: unknown data type %d\n", data_type);
    close_file();
    return false;
  }
  if (!std::isfinite(origin_x) || !std::isfinite(origin_y) || !std::isfinite(xdim) || !std::isfinite(ydim)) {
    std::fprintf(stderr, "ERROR: cannot open DTM file '%s', its origin or spacing is not a number\n", name);
    close_file();
    return false;
  }
  // Written as !(xdim > 0.0) to catch zero and negative spacing; NaN was already rejected above.
  if (!(xdim > 0.0)) {
    std::fprintf(stderr, "WARNING: xdim was %g. setting to 1.0\n", xdim);
    xdim = 1.0;
  }
  if (!(ydim > 0.0)) {
    std::fprintf(stderr, "WARNING: ydim was %g. setting to 1.0\n", ydim);
    ydim = 1.0;
  }
  // The origin is the lower-left corner: points lie at cell centres.
  origin_x += xdim / 2;
  origin_y += ydim / 2;
  nodata = -9999.0f;
  add_geo_keys(xy_units, z_units, coordinate_system, zone, horizontal_datum, vertical_datum);
  // The box runs from the first to the last cell centre and collapses to the origin when there are
  // no columns or rows. For example, 3 columns of spacing 10 starting at centre 5 give max_x 25.
  header.min_x = origin_x;
  header.min_y = origin_y;
  header.max_x = origin_x + (ncols > 0 ? ncols - 1.0 : 0.0) * xdim;
  header.max_y = origin_y + (nrows > 0 ? nrows - 1.0 : 0.0) * ydim;
  // finish_open receives the lower-left corner, recovered by undoing the half-cell shift.
  if (!finish_open("DTM", xdim, ydim, origin_x - xdim / 2, origin_y - ydim / 2)) {
    close_file();
    return false;
  }
  return true;
}

bool LASreaderDTM::rewind_data() {
  // The values start right after the 200-byte header, so a rewind seeks there.
  if (file == nullptr || std::fseek(file, static_cast<long>(header_bytes), SEEK_SET) != 0) {
    std::fprintf(stderr, "ERROR: cannot reopen file '%s'\n", file_name.c_str());
    return false;
  }
  return true;
}

int LASreaderDTM::next_value(double* value) {
  // Returns 0 when there is no file, at end of file or on a short read, which ends the scan.
  if (file == nullptr) return 0;
  static constexpr size_t sizes[4] = {2, 4, 4, 8};
  uint8_t b[8];
  if (std::fread(b, 1, sizes[data_type], file) != sizes[data_type]) return 0;
  const uint8_t* p = b;
  switch (data_type) {
    case 0:
      *value = take_field<int16_t>(p);
      break;
    case 1:
      *value = take_field<int32_t>(p);
      break;
    case 2:
      *value = take_field<float>(p);
      break;
    default:
      *value = static_cast<float>(take_field<double>(p));
      break;
  }
  return 1;
}

// With nrows 100, index 250 is column 2, row 50; with no rows, both are 0.
void LASreaderDTM::cell_col_row(uint64_t at, uint64_t* col, uint64_t* row) const {
  *col = nrows > 0 ? at / nrows : 0;
  *row = nrows > 0 ? at % nrows : 0;
}

// x grows with the column and y with the row from the first cell centre. For example, index 250
// with nrows 100 and spacing 10 gives x = origin_x + 20 and y = origin_y + 500.
void LASreaderDTM::cell_xy(uint64_t at, double* x, double* y) const {
  *x = static_cast<double>(at / nrows) * xdim + origin_x;
  *y = static_cast<double>(at % nrows) * ydim + origin_y;
}
