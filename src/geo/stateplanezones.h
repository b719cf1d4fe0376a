// The zones of the US state plane coordinate systems of NAD27 and NAD83 by
// name ("CA_IV", "WY_W", ...), for "-sp27" and "-sp83": four tables, Lambert
// Conformal Conic and Transverse Mercator zones of each datum.
#ifndef TIECHECK_GEO_STATEPLANEZONES_H
#define TIECHECK_GEO_STATEPLANEZONES_H

#include <cstddef>
#include <cstdint>

struct StatePlaneLambertZone {
  int32_t epsg_code;
  const char* name;
  double false_easting;   // metres
  double false_northing;  // metres
  double latitude_of_origin;
  double central_meridian;
  double first_standard_parallel;
  double second_standard_parallel;
};

struct StatePlaneTransverseMercatorZone {
  int32_t epsg_code;
  const char* name;
  double false_easting;   // metres
  double false_northing;  // metres
  double latitude_of_origin;
  double central_meridian;
  double scale_factor;
};

extern const StatePlaneLambertZone nad27_lambert_zones[];
extern const size_t nad27_lambert_zones_count;
extern const StatePlaneTransverseMercatorZone nad27_transverse_mercator_zones[];
extern const size_t nad27_transverse_mercator_zones_count;
extern const StatePlaneLambertZone nad83_lambert_zones[];
extern const size_t nad83_lambert_zones_count;
extern const StatePlaneTransverseMercatorZone nad83_transverse_mercator_zones[];
extern const size_t nad83_transverse_mercator_zones_count;

// The zone of that name (case matters) of NAD83 or else NAD27; null when
// the table has none.
const StatePlaneLambertZone* find_lambert_zone(bool nad83, const char* name);
const StatePlaneTransverseMercatorZone* find_transverse_mercator_zone(bool nad83, const char* name);

#endif
