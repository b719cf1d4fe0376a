/*
 * Adjusts a quantizer's scale factors and offsets axis by axis so that a given x, y, z box
 * quantizes into signed 32-bit integers. The scale grows in powers of ten around the box's rounded
 * centre, and the offset moves to that centre only when the old offset still fails. Each change is
 * printed to stderr and flagged in the result.
 */
#include "io/lasquantizationfit.h"

#include <cmath>
#include <cstdio>

namespace {

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
double round_half_away(double v) { return v >= 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5); }

// Both bounds are shifted by the offset and divided by the scale, and must land in the int32
// range. With scale 0.01 and offset 0, a max of 30000000 gives 3e9 and fails.
bool fits(double min, double max, double scale, double offset) {
  return (max - offset) / scale <= 2147483647.0 && (min - offset) / scale >= -2147483648.0;
}

}  // namespace

LASquantizationFit fit_quantization_to_box(LASquantizer& q, const double min[3], const double max[3]) {
  struct Axis {
    double* scale;
    double* offset;
    const char* scale_message;
    const char* offset_message;
  };
  const Axis axes[3] = {
      {&q.x_scale_factor, &q.x_offset,
       "WARNING: i changed x_scale_factor from %g to %g to accommodate enlarged bounding box\n",
       "WARNING: i changed x_offset from %g to %g to accommodate enlarged bounding box\n"},
      {&q.y_scale_factor, &q.y_offset,
       "WARNING: i changed y_scale_factor from %g to %g to accommodate enlarged bounding box\n",
       "WARNING: i changed y_offset from %g to %g to accommodate enlarged bounding box\n"},
      {&q.z_scale_factor, &q.z_offset,
       "WARNING: i changed  z_scale_factor from %g to %g to accommodate enlarged bounding box\n",
       "WARNING: i changed z_offset from %g to %g to accommodate enlarged bounding box\n"},
  };
  LASquantizationFit fit;
  for (int i = 0; i < 3; i++) {
    const Axis& a = axes[i];
    // A box that is no box (a damaged header) cannot be fitted.
    if (!std::isfinite(min[i]) || !std::isfinite(max[i]) || !(*a.scale > 0.0)) continue;
    if (fits(min[i], max[i], *a.scale, *a.offset)) continue;
    const double center = round_half_away((min[i] + max[i]) / 2);
    const double old_scale = *a.scale;
    double new_scale = old_scale;
    // Each step gains a factor ten; 600 steps pass any finite double.
    for (int step = 0; step < 600 && !fits(min[i], max[i], new_scale, center); step++) new_scale *= 10.0;
    if (new_scale != old_scale) {
      std::fprintf(stderr, a.scale_message, old_scale, new_scale);
      *a.scale = new_scale;
      fit.rescaled = true;
    }
    // This test uses the scale just set, so when the grown scale already fits around the old
    // offset, the offset is kept.
    if (!fits(min[i], max[i], *a.scale, *a.offset)) {
      std::fprintf(stderr, a.offset_message, *a.offset, center);
      *a.offset = center;
      fit.reoffset = true;
    }
  }
  return fit;
}
