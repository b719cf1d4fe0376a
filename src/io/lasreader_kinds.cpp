#include "io/lasreader_kinds.h"

#include <cstring>

#include "io/lasreader_asc.h"
#include "io/lasreader_bil.h"
#include "io/lasreader_bin.h"
#include "io/lasreader_dtm.h"
#include "io/lasreader_ply.h"
#include "io/lasreader_qfit.h"
#include "io/lasreader_shp.h"

namespace {

struct Pattern {
  const char* substring;
  LASinputKind kind;
};

// The first entry whose substring appears anywhere in the name decides, so
// the order is part of what a name means:
constexpr Pattern patterns[] = {
    // LAS first: it is what almost every input is, and a LAS file keeps
    // its kind whatever else its folder or name holds ("tiles.bin/a.las").
    {".las", LASinputKind::las},
    {".qpk", LASinputKind::las},
    {".LAS", LASinputKind::las},
    {".QPK", LASinputKind::las},
    // The point formats of other systems, then the rasters, in the order
    // names have always been matched in (scripts depend on it).
    {".bin", LASinputKind::bin},
    {".BIN", LASinputKind::bin},
    {".shp", LASinputKind::shp},
    {".SHP", LASinputKind::shp},
    {".asc", LASinputKind::asc},
    {".ASC", LASinputKind::asc},
    {".bil", LASinputKind::bil},
    {".BIL", LASinputKind::bil},
    {".dtm", LASinputKind::dtm},
    {".DTM", LASinputKind::dtm},
    {".ply", LASinputKind::ply},
    {".PLY", LASinputKind::ply},
    // ".qi" is the shortest pattern and the likeliest to occur inside
    // another name: it is tried last, after every longer one had its turn.
    {".qi", LASinputKind::qfit},
    {".QI", LASinputKind::qfit},
    // Anything else is read as text (the table below ends with it).
};

constexpr LASinputKindInfo infos[] = {
    {LASinputKind::las, "LAS", "lasreaderlas"},   {LASinputKind::bin, "BIN", "lasreaderbin"},
    {LASinputKind::shp, "SHP", "lasreadershp"},   {LASinputKind::asc, "ASC", "lasreaderasc"},
    {LASinputKind::bil, "BIL", "lasreaderbil"},   {LASinputKind::dtm, "DTM", "lasreaderdtm"},
    {LASinputKind::ply, "PLY", "lasreaderply"},   {LASinputKind::qfit, "QFIT", "lasreaderqfit"},
    {LASinputKind::txt, "TXT", "lasreadertxt"},
};

template <class Reader>
std::unique_ptr<Reader> make_variant(const double* s, const double* o) {
  if (s != nullptr && o != nullptr) {
    return std::make_unique<LASreaderRescaledReoffset<Reader>>(s[0], s[1], s[2], o[0], o[1], o[2]);
  }
  if (s != nullptr) return std::make_unique<LASreaderRescaled<Reader>>(s[0], s[1], s[2]);
  if (o != nullptr) return std::make_unique<LASreaderReoffset<Reader>>(o[0], o[1], o[2]);
  return std::make_unique<Reader>();
}

}  // namespace

const LASinputKindInfo& input_kind_info(LASinputKind kind) { return infos[static_cast<int>(kind)]; }

const LASinputKindInfo& input_kind_of(const char* file_name) {
  for (const Pattern& p : patterns) {
    if (std::strstr(file_name, p.substring) != nullptr) return input_kind_info(p.kind);
  }
  return input_kind_info(LASinputKind::txt);
}

std::unique_ptr<LASreaderBuilt> make_built_reader(LASinputKind kind, const LASbuiltSettings& s) {
  switch (kind) {
    case LASinputKind::bin:
      return make_variant<LASreaderBIN>(s.scale_factor, s.offset);
    case LASinputKind::shp:
      return make_variant<LASreaderSHP>(s.scale_factor, s.offset);
    case LASinputKind::asc: {
      auto reader = make_variant<LASreaderASC>(s.scale_factor, s.offset);
      reader->set_comma_not_point(s.comma_not_point);
      return reader;
    }
    case LASinputKind::bil:
      return make_variant<LASreaderBIL>(s.scale_factor, s.offset);
    case LASinputKind::dtm:
      return make_variant<LASreaderDTM>(s.scale_factor, s.offset);
    case LASinputKind::ply: {
      auto reader = make_variant<LASreaderPLY>(s.scale_factor, s.offset);
      reader->set_translate_intensity(s.translate_intensity);
      reader->set_scale_intensity(s.scale_intensity);
      return reader;
    }
    case LASinputKind::qfit:
      return make_variant<LASreaderQFIT>(s.scale_factor, s.offset);
    default:
      return nullptr;
  }
}
