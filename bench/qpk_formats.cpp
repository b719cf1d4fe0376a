// Writes the points of a LAS file as a compressed file of point type 1
// (LAS 1.2, legacy items) or 6 (LAS 1.4, layered items), for the run
// benchmarks: the same x, y, z, intensity, returns and classification, a
// GPS time made up from the point's place in the file.
//
// usage: qpk_formats <1|6> in.las out.qpk
#include <cstdio>
#include <cstdlib>

#include "compression/qopack.h"
#include "io/lasreader_las.h"
#include "io/laswriter_las.h"

int main(int argc, char** argv) {
  if (argc != 4 || (std::atoi(argv[1]) != 1 && std::atoi(argv[1]) != 6)) {
    std::fprintf(stderr, "usage: qpk_formats <1|6> in.las out.qpk\n");
    return 1;
  }
  const uint8_t format = static_cast<uint8_t>(std::atoi(argv[1]));
  LASreaderLAS reader;
  if (!reader.open(argv[2])) return 1;
  LASheader header;
  header.version_minor = format >= 6 ? 4 : 2;
  if (format >= 6) {
    header.header_size = LASheader::header_size_14;
    header.offset_to_point_data = LASheader::header_size_14;
    header.number_of_point_records = 0;
    header.extended_number_of_point_records = reader.npoints;
  } else {
    header.number_of_point_records = static_cast<uint32_t>(reader.npoints);
  }
  header.point_data_format = format;
  header.point_data_record_length = LASitem::base_size(format);
  header.x_scale_factor = reader.header.x_scale_factor;
  header.y_scale_factor = reader.header.y_scale_factor;
  header.z_scale_factor = reader.header.z_scale_factor;
  header.x_offset = reader.header.x_offset;
  header.y_offset = reader.header.y_offset;
  header.z_offset = reader.header.z_offset;
  LASwriterLAS writer;
  const uint32_t compressor = format >= 6 ? Qopack::COMPRESSOR_LAYERED_CHUNKED : Qopack::COMPRESSOR_POINTWISE_CHUNKED;
  if (!writer.open(argv[3], &header, compressor)) return 1;
  LASpoint p;
  if (!p.init(&header, header.point_data_format, header.point_data_record_length, &header)) return 1;
  uint64_t i = 0;
  while (reader.read_point()) {
    const LASpoint& q = reader.point;
    p.X = q.X;
    p.Y = q.Y;
    p.Z = q.Z;
    p.intensity = q.intensity;
    p.set_return_number(q.return_number);
    p.set_number_of_returns(q.number_of_returns);
    if (format >= 6) {
      p.set_extended_return_number(q.return_number);
      p.set_extended_number_of_returns(q.number_of_returns);
      p.extended_classification = q.classification;
    }
    p.set_classification(q.classification);
    p.gps_time = 400000.0 + static_cast<double>(i++) * 2.5e-6;
    writer.update_inventory(&p);
    if (!writer.write_point(&p)) return 1;
  }
  if (!writer.update_header(&header, true)) return 1;
  return writer.close() > 0 ? 0 : 1;
}
