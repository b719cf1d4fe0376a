// The pass that removes the measured vertical bias: every input is read
// again, without the filter, and written to a file of its own with every z
// shifted by the negative average error.
#ifndef TIECHECK_DRIVER_ZADJUSTPASS_H
#define TIECHECK_DRIVER_ZADJUSTPASS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driver/runsettings.h"
#include "driver/stepresult.h"
#include "las/lasheader.h"

class LASreader;
class LASreadOpener;
class LASwriteOpener;
class ProtectedFiles;

// The label in the generating software of adjusted files,
// "tiecheck64 (221128) z adjusted".
constexpr const char* adjusted_software_label = "z adjusted";

// The integer Z of a point whose real z (Z x scale + offset) moves by
// `shift`, rounded half away from the offset. False when the result does not
// fit into 32 bits (or is no number, as for a zero scale factor).
[[nodiscard]] bool shifted_Z(int32_t Z, double z_scale_factor, double z_offset, double shift, int32_t* result);

// Moves the header's z bounds as the points move by `shift` (each bound
// that fits quantized, shifted as shifted_Z does and back to a real), so
// that a header that cannot be updated after the points is right already.
void shift_z_bounds(LASheader& header, double shift);

// Fills the system identifier with the suite's banner and the generating
// software with "tiecheck64 (221128) <label>", both zero-padded and cut to
// 31 characters.
void stamp_identity(LASheader& header, const char* label);

// Writes the geo keys of a projection given on the command line into the
// header: the key directory (GeoKeyDirectoryTag) and the double parameters
// (GeoDoubleParamsTag, removed when there are none); the ASCII parameters
// (GeoAsciiParamsTag) are always removed.
// False after "ERROR: cannot store the geo keys in the header of '%s'\n".
[[nodiscard]] bool put_geo_keys(LASheader& header, const RunSettings& settings, const char* input_name);

// Borrows the settings and both openers for its lifetime. The read opener
// is changed by run(): one reader a file, no filter, every field decoded.
class ZAdjustPass {
 public:
  // Resolved output path and the input written to it.
  using ClaimedOutputs = std::vector<std::pair<std::string, std::string>>;

  // `inputs`: the files the run reads; no output may replace one of them.
  ZAdjustPass(const RunSettings& settings, LASreadOpener& read_opener, LASwriteOpener& write_opener,
              const ProtectedFiles& inputs);
  ZAdjustPass(const ZAdjustPass&) = delete;
  ZAdjustPass& operator=(const ZAdjustPass&) = delete;

  // Before any point is read: the output names the pass will use, checked
  // for an output that would replace an input ("ERROR: output '%s' would
  // overwrite the input '%s'\n"), for two inputs with one output
  // ("ERROR: inputs '%s' and '%s' would both be written to '%s'\n") and for
  // an output that is the control-point output `cp_output` (its path; null
  // for standard output): "ERROR: control point output and adjusted '%s'
  // would both be written to '%s'\n". Piped input and input files that are
  // pipes or devices, which cannot be read twice, are refused ("ERROR:
  // cannot adjust input '%s': it is a pipe or device and can be read only
  // once\n"). The report files `reports` are refused as outputs like the
  // control-point output: "ERROR: report '%s' and adjusted '%s' would both
  // be written to '%s'\n". Goes on, or ends with 1.
  StepResult check_outputs(const char* cp_output, const std::vector<std::string>& reports = {}) const;

  // Writes every input shifted by -average, or with layer output the layer
  // that records the shift beside every input.
  // Goes on, or ends with 1 after the message of the failing step; outputs
  // written for earlier inputs stay, the output being written is removed
  // (a device or standard output keeps what went into it). An input that
  // could not be read completely ends the pass with "ERROR: '%s' not
  // written: input '%s' could not be read completely: %lld of %lld points
  // read\n" ("is incomplete" for an output that cannot be removed).
  StepResult run(double average);

 private:
  // The output of the reader's file: header geo keys, output name, writer,
  // the shifted points, the header counts and bounds from the inventory.
  StepResult write_adjusted(LASreader& reader, double average);
  const char* output_display_name() const;

  const RunSettings& settings;
  LASreadOpener& read_opener;
  LASwriteOpener& write_opener;
  const ProtectedFiles& inputs;
  // The outputs written so far by run().
  ClaimedOutputs written;
  // Takes over each input's header in turn, with everything it owns (the
  // compression descriptor the reader decodes with included), so each reader
  // is deleted before this header is cleaned.
  LASheader header;
};

#endif
