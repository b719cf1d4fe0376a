// Writes a project of square LAS 1.2 tiles (point format 0) on a grid and a
// control-point file with control points in a few of them, for measuring
// runs over many inputs. Stands alone: the bytes are written here.
//
// usage: make_tiles folder [tiles per side] [points per tile] [tiles with control points]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Tiles are 100 m squares laid east and north of this origin, and coordinates are stored as
// integers in centimetres.
constexpr double tile_size = 100.0;
constexpr double origin_x = 600000.0;
constexpr double origin_y = 5000000.0;
constexpr double scale = 0.01;

// Takes coordinates relative to the origin. It is used both for the tile points and for the
// control points, so both lie on the same surface.
double terrain(double x, double y) { return 200.0 + 0.05 * x - 0.02 * y + 2.0 * std::sin(x / 37.0) * std::cos(y / 23.0); }

template <typename T>
void put(std::vector<uint8_t>& b, size_t at, T value) {
  // Copies the value's bytes to a byte offset in the buffer, so fields at unaligned header offsets
  // can be written.
  std::memcpy(b.data() + at, &value, sizeof(T));
}

bool write_tile(const std::string& path, double x0, double y0, uint32_t points, uint32_t seed) {
  std::vector<uint8_t> header(227, 0);
  std::memcpy(header.data(), "LASF", 4);
  header[24] = 1;
  header[25] = 2;
  std::memcpy(header.data() + 26, "tiles", 5);
  std::memcpy(header.data() + 58, "make_tiles", 10);
  // Header size and offset to point data are both 227, so the points follow the header with no
  // variable length records between them.
  put<uint16_t>(header, 94, 227);
  put<uint32_t>(header, 96, 227);
  header[104] = 0;
  put<uint16_t>(header, 105, 20);
  put<uint32_t>(header, 107, points);
  // Offset 111 is the count of first returns, which equals the point count because every point is
  // return 1 of 1.
  put<uint32_t>(header, 111, points);
  const double quantization[6] = {scale, scale, scale, origin_x, origin_y, 0.0};
  // Writes the three scale factors, then the x, y and z offsets, eight bytes apart from offset
  // 131.
  for (int i = 0; i < 6; ++i) put<double>(header, 131 + 8 * i, quantization[i]);
  std::vector<uint8_t> records(static_cast<size_t>(points) * 20, 0);
  // Seeding from the tile index gives each tile its own stream, and the same tiles on every run.
  uint64_t state = seed * 2654435761u + 1;
  const auto next = [&state]() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The top 53 bits divided by 2^53 give a double in [0, 1).
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  double min_x = 1e300, max_x = -1e300, min_y = 1e300, max_y = -1e300, min_z = 1e300, max_z = -1e300;
  for (uint32_t i = 0; i < points; ++i) {
    const int32_t X = static_cast<int32_t>(std::floor((x0 + next() * tile_size - origin_x) / scale));
    const int32_t Y = static_cast<int32_t>(std::floor((y0 + next() * tile_size - origin_y) / scale));
    // The bounds come from the quantized integer, so they match the stored points. For example, x0
    // = 600100 with a draw of 0.5 gives X = 15000 and x = 600150.
    const double x = X * scale + origin_x, y = Y * scale + origin_y;
    const int32_t Z = static_cast<int32_t>(std::lround(terrain(x - origin_x, y - origin_y) / scale));
    const double z = Z * scale;
    min_x = std::fmin(min_x, x), max_x = std::fmax(max_x, x);
    min_y = std::fmin(min_y, y), max_y = std::fmax(max_y, y);
    min_z = std::fmin(min_z, z), max_z = std::fmax(max_z, z);
    uint8_t* r = records.data() + static_cast<size_t>(i) * 20;
    std::memcpy(r, &X, 4);
    std::memcpy(r + 4, &Y, 4);
    std::memcpy(r + 8, &Z, 4);
    r[14] = 0x09;  // return 1 of 1
    r[15] = 2;     // ground
  }
  // LAS orders each axis as maximum, then minimum.
  const double bounds[6] = {max_x, min_x, max_y, min_y, max_z, min_z};
  for (int i = 0; i < 6; ++i) put<double>(header, 179 + 8 * i, bounds[i]);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size() &&
                  std::fwrite(records.data(), 1, records.size(), f) == records.size();
  // The file is always closed. The result is false if either write or the close failed.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_tiles folder [tiles per side] [points per tile] [tiles with control points]\n");
    return 1;
  }
  const std::string folder = argv[1];
  const int side = argc > 2 ? std::atoi(argv[2]) : 20;
  const uint32_t points = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 50000;
  const int marked = argc > 4 ? std::atoi(argv[4]) : 10;
  FILE* cps = std::fopen((folder + "/cp.csv").c_str(), "w");
  if (cps == nullptr) return 1;
  std::fprintf(cps, "name,x,y,z\n");
  // Tiles are numbered row by row, with t % side as the column and t / side as the row.
  for (int t = 0; t < side * side; ++t) {
    const double x0 = origin_x + (t % side) * tile_size;
    const double y0 = origin_y + (t / side) * tile_size;
    char name[64];
    std::snprintf(name, sizeof(name), "/tile_%03d.las", t);
    if (!write_tile(folder + name, x0, y0, points, static_cast<uint32_t>(t))) return 1;
    // Control points in every (side * side / marked)-th tile.
    if (marked > 0 && t % (side * side / marked) == side * side / marked / 2) {
      // With the defaults, 400 tiles and 10 marked give a period of 40, so tiles 20, 60, and so on
      // up to 380 get five points on a diagonal inside the tile.
      for (int k = 0; k < 5; ++k) {
        const double x = x0 + 15.0 + 17.0 * k, y = y0 + 20.0 + 13.0 * k;
        // Each control point is set 0.05 m below the terrain, a known offset from the tile points.
        std::fprintf(cps, "T%dC%d,%.3f,%.3f,%.3f\n", t, k, x, y, terrain(x - origin_x, y - origin_y) - 0.05);
      }
    }
  }
  // Returns 1 if the control-point file cannot be closed.
  return std::fclose(cps) == 0 ? 0 : 1;
}
