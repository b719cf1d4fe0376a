// The GeoTIFF 1.0 names of the geo keys in a key directory and of the key
// values this program reads or writes, so that a key reads as
// {ProjectedCSTypeGeoKey, KvUserDefined} rather than {3072, 32767}.
//
// The enums are unscoped on purpose: a key id is compared with and stored
// into the uint16_t fields of LASvlr_key_entry as it is.
#ifndef TIECHECK_GEO_GEOKEYS_H
#define TIECHECK_GEO_GEOKEYS_H

#include <cstdint>

// Where a key's value lies when it is not in the key itself: the TIFF tags
// (in LAS, the "LASF_Projection" record ids) of the three parameter arrays.
enum GeoTiffTag : uint16_t {
  GeoKeyDirectoryTag = 34735,
  GeoDoubleParamsTag = 34736,
  GeoAsciiParamsTag = 34737,
};

enum GeoKey : uint16_t {
  // Configuration
  GTModelTypeGeoKey = 1024,
  GTRasterTypeGeoKey = 1025,
  GTCitationGeoKey = 1026,
  // Geographic coordinate system
  GeographicTypeGeoKey = 2048,
  GeogCitationGeoKey = 2049,
  GeogGeodeticDatumGeoKey = 2050,
  GeogPrimeMeridianGeoKey = 2051,
  GeogLinearUnitsGeoKey = 2052,
  GeogLinearUnitSizeGeoKey = 2053,
  GeogAngularUnitsGeoKey = 2054,
  GeogAngularUnitSizeGeoKey = 2055,
  GeogEllipsoidGeoKey = 2056,
  GeogSemiMajorAxisGeoKey = 2057,
  GeogSemiMinorAxisGeoKey = 2058,
  GeogInvFlatteningGeoKey = 2059,
  GeogAzimuthUnitsGeoKey = 2060,
  GeogPrimeMeridianLongGeoKey = 2061,
  // Projected coordinate system
  ProjectedCSTypeGeoKey = 3072,
  PCSCitationGeoKey = 3073,
  ProjectionGeoKey = 3074,
  ProjCoordTransGeoKey = 3075,
  ProjLinearUnitsGeoKey = 3076,
  ProjLinearUnitSizeGeoKey = 3077,
  ProjStdParallel1GeoKey = 3078,
  ProjStdParallel2GeoKey = 3079,
  ProjNatOriginLongGeoKey = 3080,
  ProjNatOriginLatGeoKey = 3081,
  ProjFalseEastingGeoKey = 3082,
  ProjFalseNorthingGeoKey = 3083,
  ProjFalseOriginLongGeoKey = 3084,
  ProjFalseOriginLatGeoKey = 3085,
  ProjFalseOriginEastingGeoKey = 3086,
  ProjFalseOriginNorthingGeoKey = 3087,
  ProjCenterLongGeoKey = 3088,
  ProjCenterLatGeoKey = 3089,
  ProjCenterEastingGeoKey = 3090,
  ProjCenterNorthingGeoKey = 3091,
  ProjScaleAtNatOriginGeoKey = 3092,
  ProjScaleAtCenterGeoKey = 3093,
  ProjAzimuthAngleGeoKey = 3094,
  ProjStraightVertPoleLongGeoKey = 3095,
  // Not in GeoTIFF 1.0: GeoTIFF 1.1 added it for the Hotine oblique
  // Mercator, whose rectified grid angle may differ from its azimuth.
  ProjRectifiedGridAngleGeoKey = 3096,
  // Vertical coordinate system
  VerticalCSTypeGeoKey = 4096,
  VerticalCitationGeoKey = 4097,
  VerticalDatumGeoKey = 4098,
  VerticalUnitsGeoKey = 4099,
};

// The value of any code key whose definition follows in the parameter keys.
constexpr uint16_t KvUserDefined = 32767;

// GTModelTypeGeoKey values (0 is read as "intentionally no projection").
enum GeoModelType : uint16_t {
  ModelTypeProjected = 1,
  ModelTypeGeographic = 2,
  ModelTypeGeocentric = 3,
};

// The ProjCoordTransGeoKey values a projection can be built from.
enum GeoCoordTrans : uint16_t {
  CT_TransverseMercator = 1,
  CT_ObliqueMercator = 3,  // Hotine
  CT_LambertConfConic_2SP = 8,
  CT_AlbersEqualArea = 11,
  CT_ObliqueStereographic = 16,
};

#endif
