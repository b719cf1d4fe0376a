// The stream that receives one output line per control point.
#ifndef TIECHECK_DRIVER_CPOUTPUT_H
#define TIECHECK_DRIVER_CPOUTPUT_H

#include <cstdio>
#include <string>

#include "las/stagedfile.h"

// The path the control-point output is written to: the name as given when it
// holds a drive-qualified path (":\") or there is no output directory, else
// the output directory joined with the name's base name (the part after its
// last '/', '\' or ':', never counting the first character as one).
std::string cp_output_path(const char* cp_out_name, const char* output_directory);

// The control-point output: standard output, or the file of cp_output_path()
// written as a StagedFile, so that it appears under its name only when every
// line reached it (a file that exists as no regular file, such as a device,
// is written directly).
class CpOutput {
 public:
  CpOutput() = default;
  CpOutput(const CpOutput&) = delete;
  CpOutput& operator=(const CpOutput&) = delete;
  // Gives up a file that was not closed.
  ~CpOutput();

  // Standard output when cp_out_name is null or empty, else the file. When
  // the file cannot be created prints "ERROR: could not open '%s'. using
  // stdout ...\n" with the name as given and uses standard output.
  void open(const char* cp_out_name, const char* output_directory);
  // Where the lines go; null before open().
  FILE* get() const { return out; }

  // Ends the output: flushes standard output, or closes the file and moves
  // it onto its name. False after "ERROR: could not write control point
  // output '%s'\n" (the path, or "stdout") when any line did not reach it;
  // the file is removed then.
  [[nodiscard]] bool close();

  // Ends the output without moving the file onto its name: it is removed.
  void discard();

 private:
  FILE* out = nullptr;
  StagedFile file;
  std::string path;
};

#endif
