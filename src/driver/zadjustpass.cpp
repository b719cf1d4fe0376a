#include "driver/zadjustpass.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "driver/layerinput.h"
#include "driver/protectedfiles.h"
#include "driver/runclock.h"
#include "io/lasidentity.h"
#include "io/lasreader.h"
#include "io/lasreadopener.h"
#include "io/laswriteopener.h"
#include "las/laswriter.h"

namespace {

constexpr uint32_t all_fields = 0xFFFFFFFF;
constexpr int64_t max_vlr_payload_bytes = 65535;

bool is_regular_file(const char* name) {
  struct stat info;
  return name != nullptr && stat(name, &info) == 0 && S_ISREG(info.st_mode);
}

// A named pipe (also what a shell's "<(...)" names), a terminal or a socket
// gives its bytes once: opening it for the second pass would block for ever
// or find nothing. A name that is not there is left to the reader's message.
bool is_read_once(const char* name) {
  struct stat info;
  return stat(name, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode));
}

bool exists(const char* name) {
  struct stat info;
  return name != nullptr && stat(name, &info) == 0;
}

// Zero-filled, with at least the last byte left zero.
void put_field(char (&field)[32], const char* text) {
  std::memset(field, 0, sizeof(field));
  std::memcpy(field, text, strnlen(text, sizeof(field) - 1));
}

// Claims `output` for `input`, unless it would replace an input or an output
// claimed before it. Outputs are compared by their resolved paths, so that
// two spellings of one file collide. False after the message.
[[nodiscard]] bool claim_output(const ProtectedFiles& inputs, ZAdjustPass::ClaimedOutputs& claimed, const char* output,
                                const char* input) {
  if (const char* replaced = inputs.find(output)) {
    std::fprintf(stderr, "ERROR: output '%s' would overwrite the input '%s'\n", output, replaced);
    return false;
  }
  std::string resolved = resolved_output_path(output);
  for (const auto& [earlier, earlier_input] : claimed) {
    if (earlier == resolved) {
      std::fprintf(stderr, "ERROR: inputs '%s' and '%s' would both be written to '%s'\n", earlier_input.c_str(),
                   input, output);
      return false;
    }
  }
  claimed.emplace_back(std::move(resolved), input);
  return true;
}

}  // namespace

// The header's z bounds moved as the points will be, so that a header that
// cannot be updated after the points (standard output into a pipe) is right
// already when it is written.
void shift_z_bounds(LASheader& header, double shift) {
  for (double* bound : {&header.min_z, &header.max_z}) {
    int32_t Z = 0;
    if (header.fits_Z(*bound) &&
        shifted_Z(header.get_Z(*bound), header.z_scale_factor, header.z_offset, shift, &Z)) {
      *bound = header.get_z(Z);
    }
  }
}

bool shifted_Z(int32_t Z, double z_scale_factor, double z_offset, double shift, int32_t* result) {
  const double z = Z * z_scale_factor + z_offset + shift;
  const int64_t shifted = LASquantizer::quantize64(z, z_scale_factor, z_offset);
  if (!LASquantizer::fits_int32(shifted)) return false;
  *result = static_cast<int32_t>(shifted);
  return true;
}

void stamp_identity(LASheader& header, const char* label) {
  put_field(header.system_identifier, suite_system_identifier);
  char software[64];
  std::snprintf(software, sizeof(software), "tiecheck64 (%d) %s", suite_build_number, label);
  put_field(header.generating_software, software);
}

bool put_geo_keys(LASheader& header, const RunSettings& settings, const char* input_name) {
  const auto& keys = settings.geo_key_entries;
  bool stored = true;
  if ((static_cast<int64_t>(keys.size()) + 1) * 8 <= max_vlr_payload_bytes) {
    std::vector<LASvlr_key_entry> entries;
    for (const auto& k : keys) entries.push_back({k[0], k[1], k[2], k[3]});
    stored = header.set_geo_keys(static_cast<int32_t>(entries.size()), entries.data());
  }
  const auto& doubles = settings.geo_double_params;
  if (doubles.empty()) {
    header.del_geo_double_params();
  } else if (static_cast<int64_t>(doubles.size()) * 8 <= max_vlr_payload_bytes) {
    stored = stored && header.set_geo_double_params(static_cast<int32_t>(doubles.size()), doubles.data());
  }
  header.del_geo_ascii_params();
  if (!stored) std::fprintf(stderr, "ERROR: cannot store the geo keys in the header of '%s'\n", input_name);
  return stored;
}

ZAdjustPass::ZAdjustPass(const RunSettings& settings, LASreadOpener& read_opener, LASwriteOpener& write_opener,
                         const ProtectedFiles& inputs)
    : settings(settings), read_opener(read_opener), write_opener(write_opener), inputs(inputs) {}

StepResult ZAdjustPass::check_outputs(const char* cp_output, const std::vector<std::string>& reports) const {
  if (read_opener.is_piped()) {
    std::fprintf(stderr, "ERROR: cannot adjust piped input: it can be read only once\n");
    return 1;
  }
  for (uint32_t i = 0; i < read_opener.get_file_name_number(); i++) {
    const char* input = read_opener.get_file_name(i);
    if (is_read_once(input)) {
      std::fprintf(stderr, "ERROR: cannot adjust input '%s': it is a pipe or device and can be read only once\n",
                   input);
      return 1;
    }
  }
  // The names run() will use: "-o" for the first input only, one derived
  // from each later input unless all go to standard output or the null sink.
  ClaimedOutputs planned;
  const uint32_t count = read_opener.get_file_name_number();
  for (uint32_t i = 0; i < count; i++) {
    const char* input = read_opener.get_file_name(i);
    std::string output;
    if (i == 0 && write_opener.get_file_name() != nullptr) {
      output = write_opener.get_file_name();
    } else if (write_opener.uses_stdout()) {
      // Points and control-point lines in one stream are neither.
      if (cp_output == nullptr || is_standard_output(cp_output)) {
        std::fprintf(stderr, "ERROR: control point output and adjusted '%s' would both be written to '%s'\n", input,
                     cp_output == nullptr ? "stdout" : cp_output);
        return 1;
      }
      for (const std::string& report : reports) {
        if (is_standard_output(report.c_str())) {
          std::fprintf(stderr, "ERROR: report '%s' and adjusted '%s' would both be written to '%s'\n",
                       report.c_str(), input, "stdout");
          return 1;
        }
      }
      continue;
    } else if (write_opener.uses_nil()) {
      continue;
    } else {
      output = write_opener.get_derived_file_name(input, -1);
    }
    // The control-point output is written first: the adjusted file would
    // replace it.
    if (cp_output != nullptr && is_same_output(cp_output, output.c_str())) {
      std::fprintf(stderr, "ERROR: control point output and adjusted '%s' would both be written to '%s'\n", input,
                   output.c_str());
      return 1;
    }
    for (const std::string& report : reports) {
      if (is_same_output(report.c_str(), output.c_str())) {
        std::fprintf(stderr, "ERROR: report '%s' and adjusted '%s' would both be written to '%s'\n", report.c_str(),
                     input, output.c_str());
        return 1;
      }
    }
    if (!claim_output(inputs, planned, output.c_str(), input)) return 1;
  }
  return StepResult::go_on();
}

StepResult ZAdjustPass::run(double average) {
  if (settings.verbose) {
    std::fprintf(stderr, "adjusting all %u files to average error by translating z by %g %s\n",
                 read_opener.get_file_name_number(), -average,
                 settings.layer_output ? "using Strataset" : "to new file");
  }
  // Every file on its own and every point of it, with every field: the
  // filter chose the points that measure the error, not those written.
  read_opener.set_merged(false);
  // The run's points were piped on and stored once, while it measured; an
  // adjusted file holds its own points only, without a buffer.
  read_opener.set_pipe_on(false);
  read_opener.set_stored(false);
  read_opener.set_buffered(0.0f);
  read_opener.set_filter(nullptr);
  read_opener.reset();
  read_opener.set_decompress_selective(all_fields);
  written.clear();
  while (read_opener.active()) {
    std::unique_ptr<LASreader> reader(read_opener.open());
    if (!reader) {
      std::fprintf(stderr, "ERROR: could not open lasreader\n");
      return 1;
    }
    if (settings.layer_input) reader = with_layers(std::move(reader), read_opener.get_file_name(), settings);
    header.take_over(reader->header);
    stamp_identity(header, adjusted_software_label);
    const StepResult adjusted = settings.layer_output
                                    ? write_shift_layer(*reader, header, read_opener.get_file_name(), -average, settings)
                                    : write_adjusted(*reader, average);
    reader->close(true);
    reader.reset();
    header.clean();
    if (!adjusted.goes_on()) return adjusted;
  }
  return StepResult::go_on();
}

StepResult ZAdjustPass::write_adjusted(LASreader& reader, double average) {
  const char* input_name = read_opener.get_file_name();
  if (settings.have_geo_keys && !put_geo_keys(header, settings, input_name)) return 1;
  if (!write_opener.active()) write_opener.make_file_name(input_name, -1);
  const char* output_name = write_opener.get_file_name();
  if (output_name != nullptr && !claim_output(inputs, written, output_name, input_name)) return 1;

  const double shift = -average;
  shift_z_bounds(header, shift);
  // A named file that exists as no regular file (a device, a pipe) is
  // written in place and cannot be updated, like standard output; any other
  // named file appears only when finished.
  const bool replaceable = output_name != nullptr && (is_regular_file(output_name) || !exists(output_name));
  std::unique_ptr<LASwriter> writer(write_opener.open(&header));
  if (!writer) {
    std::fprintf(stderr, "ERROR: could not open laswriter for '%s'\n", output_display_name());
    return 1;
  }
  if (settings.very_verbose) std::fprintf(stderr, "adjusting '%s' ... ", output_display_name());
  while (reader.read_point()) {
    LASpoint& point = reader.point;
    int32_t Z = 0;
    if (!shifted_Z(point.Z, header.z_scale_factor, header.z_offset, shift, &Z)) {
      const int64_t number = writer->p_count + 1;
      writer->discard();
      std::fprintf(stderr,
                   "ERROR: z of point %" PRId64 " of '%s' shifted by %g does not fit into 32 bits with z scale "
                   "factor %g and z offset %g\n",
                   number, input_name, shift, header.z_scale_factor, header.z_offset);
      return 1;
    }
    point.Z = Z;
    writer->update_inventory(&point);
    if (!writer->write_point(&point)) {
      const int64_t number = writer->p_count;
      writer->discard();
      std::fprintf(stderr, "ERROR: cannot write point %" PRId64 " to '%s'\n", number, output_display_name());
      return 1;
    }
  }
  // The end of a damaged input is no end of its points: what was written is
  // not the adjusted file.
  const std::vector<LASincompleteInput>& incomplete = reader.get_incomplete_inputs();
  if (!incomplete.empty()) {
    writer->discard();
    std::fprintf(stderr,
                 "ERROR: '%s' %s: input '%s' could not be read completely: %" PRId64 " of %" PRId64 " points read\n",
                 output_display_name(), replaceable ? "not written" : "is incomplete", incomplete[0].file_name.c_str(),
                 incomplete[0].points_read, incomplete[0].points_announced);
    return 1;
  }
  if (settings.very_verbose) {
    std::fprintf(stderr, "took %g sec. %" PRId64 " points were written.\n", run_seconds(), writer->p_count);
  }
  // Standard output into a pipe cannot be updated, which only warns.
  if (!writer->update_header(&header, true, false) && replaceable) {
    writer->discard();
    std::fprintf(stderr, "ERROR: could not finish writing '%s'\n", output_display_name());
    return 1;
  }
  if (writer->close(true) == 0) {
    std::fprintf(stderr, "ERROR: could not finish writing '%s'\n", output_display_name());
    return 1;
  }
  write_opener.set_file_name(nullptr);
  return StepResult::go_on();
}

const char* ZAdjustPass::output_display_name() const {
  if (write_opener.uses_nil()) return "NULL";
  if (write_opener.get_file_name() != nullptr) return write_opener.get_file_name();
  return "stdout";
}
