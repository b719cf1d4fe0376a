// The kinds of input files, told apart by their names, and the readers of
// the kinds whose header is built from another format.
#ifndef TIECHECK_IO_LASREADER_KINDS_H
#define TIECHECK_IO_LASREADER_KINDS_H

#include <memory>

#include "io/lasreader_built.h"

enum class LASinputKind { las, bin, shp, asc, bil, dtm, ply, qfit, txt };

struct LASinputKindInfo {
  LASinputKind kind;
  const char* name;    // in messages such as "cannot mix BIN with LAS": "BIN"
  const char* reader;  // in messages such as "cannot open lasreaderbin ...": "lasreaderbin"
};

// The kind of a file by case-sensitive substrings anywhere in its name
// (".las", ".qpk", ".LAS", ".QPK", ".bin", ".BIN", ...); text when none
// matches.
const LASinputKindInfo& input_kind_of(const char* file_name);
const LASinputKindInfo& input_kind_info(LASinputKind kind);

// Settings of the built readers, as the read opener holds them.
struct LASbuiltSettings {
  const double* scale_factor = nullptr;  // null: chosen by the reader
  const double* offset = nullptr;
  bool comma_not_point = false;  // ASC
  float translate_intensity = 0.0f;  // PLY
  float scale_intensity = 1.0f;
};

// A new reader of a kind whose header is built (all but LAS and text; null
// for those), the rescale/reoffset variant when scale factors or offsets
// are requested.
std::unique_ptr<LASreaderBuilt> make_built_reader(LASinputKind kind, const LASbuiltSettings& settings);

#endif
