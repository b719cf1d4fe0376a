// Damaged compressed LAS files: each damage made to a file our writer wrote,
// read through LASreaderLAS, gives its warning or error and the points that
// can still be read; nothing crashes, hangs or allocates what the file
// cannot hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compression/qopack.h"
#include "qpk_damage.h"
#include "qpk_fixture.h"

namespace {

using qpk::Damage;
using qpk::le;
using qpk::scramble;

// 2500 survey points of type 1 in chunks of 1000; each damage, those to the
// frame around the chunks too, with the points still delivered (-1: the
// open fails) and every line printed.
TEST(QpkDamaged, EachDamageGivesItsMessage) {
  const uint32_t count = 2500;
  LASheader h;
  qpk::make_header(h, 1, 0, count);
  const qpk::Records r = qpk::make_records(h, count, true, 7);
  const std::vector<uint8_t> file = qpk::write_qpk(h, r, Qopack::COMPRESSOR_POINTWISE_CHUNKED, 2, 1000);
  ASSERT_FALSE(file.empty());
  const qpk::Layout l = qpk::layout_of(file);
  ASSERT_EQ(l.chunks.size(), 3u);
  const size_t item0 = l.descriptor + 34;  // type, size, version of the first item

  std::vector<Damage> cases = qpk::frame_damages(l, file.size(), count);
  cases.insert(cases.end(), {
      {"truncated inside a chunk", {}, static_cast<int64_t>(l.chunks[1] + 200), 1023,
       "WARNING: 'chunk table and " + std::to_string(l.table - l.chunks[1] - 200) +
           " bytes are missing. QPK file truncated during copy or transfer?' for 'stream'\n"
           "ERROR: 'end-of-file during chunk with index 1' after 1023 of 2500 points for 'stream'\n"},
      // Decoding runs into an impossible value before the chunk ends.
      {"corrupt bytes in a chunk", scramble(file, l.chunks[1] + 40, l.chunks[2] - 10), -1, 1136,
       "ERROR: 'chunk with index 1 of 4 is corrupt' after 1136 of 2500 points for 'stream'\n"},
      // The entries still look like lengths: the first chunk ends elsewhere.
      {"scrambled chunk table", scramble(file, l.table + 8, file.size()), -1, 1000,
       "ERROR: 'chunk with index 0 of 4 is corrupt' after 1000 of 2500 points for 'stream'\n"},
      // The last chunk ends where the chunk table begins: no point is decoded
      // from the table's bytes.
      {"more points announced than stored", {{107, le<uint32_t>(3000)}}, -1, count,
       "ERROR: 'end-of-file during chunk with index 2' after 2500 of 3000 points for 'stream'\n"},
      {"fewer points announced than stored", {{107, le<uint32_t>(1500)}}, -1, 1500,
       "ERROR: 'chunk with index 1 of 4 is corrupt' when reaching end of encoding\n"},
      {"codec version the reader does not know", {{item0 + 4, le<uint16_t>(3)}}, -1, -1,
       "ERROR: POINT10 has version > 2 (Qopack v3.4r3)\n"},
      {"compressed items without a codec version", {{item0 + 4, le<uint16_t>(0)}}, -1, -1,
       "ERROR: point type 1 of size 28 not supported (with Qopack)\n"},
      // Legacy items have no layers.
      {"layered compressor", {{l.descriptor, le<uint16_t>(3)}}, -1, -1,
       "ERROR: point type 1 of size 28 not supported (with Qopack)\n"},
  });
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    // The points before the damage are the points written.
    const bool garbled = std::string(c.name) == "corrupt bytes in a chunk";
    qpk::expect_damage(file, r, c, garbled ? 1000 : r.count(), qpk::same_bytes);
  }
}

}  // namespace
