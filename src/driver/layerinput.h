// Reading an input through its layer file ("-ilay") and recording the z
// shift in it ("-olay").
#ifndef TIECHECK_DRIVER_LAYERINPUT_H
#define TIECHECK_DRIVER_LAYERINPUT_H

#include <memory>

#include "driver/runsettings.h"
#include "driver/stepresult.h"

class LASheader;
class LASreader;

// A layer applier in front of `reader` (borrowed) for the layer file of
// `file_name`, with the layer count and directory of `settings`; null after
// "WARNING: could not open LAY file ... skipping\n" or "WARNING: could not
// load layers ... skipping\n" (and the applier's message) when the layer
// file cannot be opened or its layers cannot be loaded.
std::unique_ptr<LASreader> layers_in_front(LASreader& reader, const char* file_name, const RunSettings& settings);

// The reader of `file_name` put behind a layer applier with the layer count
// and directory of `settings`. When the layer file cannot be opened or its
// layers cannot be loaded, prints "WARNING: could not open LAY file ...
// skipping\n" or "WARNING: could not load layers ... skipping\n" (after the
// applier's message) and answers the plain reader.
std::unique_ptr<LASreader> with_layers(std::unique_ptr<LASreader> reader, const char* file_name,
                                       const RunSettings& settings);

// Writes the layer that translates the points of `file_name` by `shift` in
// z, for the reader of that file and the working `header` (whose z bounds
// move by the shift as the points will). Goes on, or ends with 1 after
// "ERROR: adding layer transform points for '%s'\n" or "ERROR: opening
// lasmodify file for '%s'\n" (or the close's message).
StepResult write_shift_layer(LASreader& reader, LASheader& header, const char* file_name, double shift,
                             const RunSettings& settings);

#endif
