/*
 * Puts a layer applier in front of a LAS reader, and writes a layer that shifts points in z.
 * with_layers builds on layers_in_front and hands the applier the underlying reader only after
 * opening and loading both succeed, so on failure the caller keeps its plain reader.
 * write_shift_layer records the shift as a transform command, opens the layer file against the
 * reader, moves the header's z bounds, then updates the header and closes, in that order.
 */
#include "driver/layerinput.h"

#include <cstdio>
#include <cstdlib>

#include "driver/zadjustpass.h"
#include "io/lasreader.h"
#include "layers/lasapply.h"
#include "layers/lasmodify.h"

namespace {

constexpr uint32_t layer_io_buffer_size = 65536;
// System identifier, generating software and the z bounds.
constexpr uint32_t shift_modification_mask = 0x400030;

}  // namespace

std::unique_ptr<LASreader> layers_in_front(LASreader& reader, const char* file_name, const RunSettings& settings) {
  auto applier = std::make_unique<LASapply>();
  applier->set_directory(settings.layer_input_directory.c_str());
  if (!applier->open(file_name, &reader, layer_io_buffer_size)) {
    std::fprintf(stderr, "WARNING: could not open LAY file ... skipping\n");
    return nullptr;
  }
  if (!applier->load(settings.layer_count)) {
    std::fprintf(stderr, "WARNING: could not load layers ... skipping\n");
    return nullptr;
  }
  return applier;
}

std::unique_ptr<LASreader> with_layers(std::unique_ptr<LASreader> reader, const char* file_name,
                                       const RunSettings& settings) {
  std::unique_ptr<LASreader> front = layers_in_front(*reader, file_name, settings);
  if (!front) return reader;
  // The reader the applier was opened on now moves to the applier, which is returned in its place.
  static_cast<LASapply&>(*front).take_reader(std::move(reader));
  return front;
}

StepResult write_shift_layer(LASreader& reader, LASheader& header, const char* file_name, double shift,
                             const RunSettings& settings) {
  LASmodify modify(&header);
  // "%g" keeps six digits: a shift it would round is written with all the
  // digits that read back to the same double.
  char text[64];
  std::snprintf(text, sizeof(text), "-translate_z %g", shift);
  // text + 13 skips "-translate_z ". For example, 0.1234567 prints as 0.123457 under %g and reads
  // back as a different double, so it is written again with %.17g.
  if (std::strtod(text + 13, nullptr) != shift) std::snprintf(text, sizeof(text), "-translate_z %.17g", shift);
  if (!modify.transform_points(text, shift_modification_mask, settings.command_line_record.c_str())) {
    std::fprintf(stderr, "ERROR: adding layer transform points for '%s'\n", file_name);
    return 1;
  }
  modify.set_directory(settings.layer_input ? settings.layer_input_directory.c_str()
                                            : settings.layer_output_directory.c_str());
  if (!modify.open(file_name, &reader, settings.layer_input, 0, layer_io_buffer_size)) {
    std::fprintf(stderr, "ERROR: opening lasmodify file for '%s'\n", file_name);
    return 1;
  }
  shift_z_bounds(header, shift);
  // When update_header fails, close is never called. A close that returns 0 also counts as
  // failure.
  if (!modify.update_header(&header, false, false) || modify.close(false) == 0) return 1;
  return StepResult::go_on();
}
