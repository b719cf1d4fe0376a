// Fitting a quantization to a bounding box: the scale factors and offsets
// under which every coordinate of the box is a signed 32-bit integer.
#ifndef TIECHECK_IO_LASQUANTIZATIONFIT_H
#define TIECHECK_IO_LASQUANTIZATIONFIT_H

#include "las/lasquantizer.h"

struct LASquantizationFit {
  bool rescaled = false;  // a scale factor changed
  bool reoffset = false;  // an offset changed
};

// For each axis whose box [min, max] does not fit: the scale is multiplied
// by 10 until the box fits around its centre rounded to a whole number
// ("WARNING: i changed x_scale_factor from %g to %g to accommodate enlarged
// bounding box\n"; the z text has two blanks before z_scale_factor), and
// when the box still does not fit with the old offset the offset becomes
// that centre ("WARNING: i changed x_offset from %g to %g ...\n"). Axes
// whose box or scale is not a number are left alone. min and max hold x,
// y, z.
LASquantizationFit fit_quantization_to_box(LASquantizer& quantizer, const double min[3], const double max[3]);

#endif
