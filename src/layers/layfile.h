// The layer file around the layers: its name beside the point file, the
// LAY header that ties it to the point file, and the layer headers that
// choose the kind of each layer.
#ifndef TIECHECK_LAYERS_LAYFILE_H
#define TIECHECK_LAYERS_LAYFILE_H

#include <cstdint>
#include <memory>
#include <string>

#include "las/lasheader.h"
#include "layers/laslayer.h"

class ByteStreamIn;
class ByteStreamOut;

namespace layfile {

// Bytes of the LAY header before the first layer.
constexpr uint32_t header_bytes = 276;
constexpr uint32_t header_bytes_14 = 404;
// Where the number of layers is kept.
constexpr int64_t num_layers_position = 16;

// The layer file of `point_file`: with a directory, the point file's name
// after its last '/', '\' or ':' in that directory (joined with '/'); then
// the last three characters replaced by "lay" (a name of fewer than three
// characters gets ".lay" appended).
std::string name_for(const char* point_file, const char* directory);

// Writes the LAY header for the point file of `header` (no layers yet);
// false after "ERROR: writing <field>\n".
[[nodiscard]] bool write_header(ByteStreamOut& out, const LASheader& header);

// Reads the LAY header and checks it against `header` with the messages of
// the check table; answers the number of layers and where they start.
// Throws at the end of the data. False after the message.
[[nodiscard]] bool read_and_check_header(ByteStreamIn& in, const LASheader& header, uint32_t* num_layers,
                                         uint32_t* offset_to_layers);

// The layer class of a type, fields and compression. Null after
// "ERROR: unknown layer of type %u fields %u compression %u\n", or for a
// known kind this program cannot read (the point-wise coded ones) after
// "ERROR: layer of type %u (%s) fields %u (%s) compression %u is not
// supported\n".
std::unique_ptr<LASlayer> create_layer(uint32_t type, uint32_t fields, uint32_t compression);

// Reads the layer that starts at the stream's position, `available` bytes
// before the end of the file: its header and specialized header, leaving
// the stream at the start of its point-wise data. Null after the message.
// Catches the end of the data itself.
std::unique_ptr<LASlayer> read_layer(ByteStreamIn& in, int64_t available);

}  // namespace layfile

#endif
