// The correction of one point. Every operation is carried out in the 80-bit extended format
// from single-precision operands; only the two results are rounded to single precision.
#pragma once

#include "run/run_state.h"

namespace fluxcal {

// The scale values every calibrated value is multiplied or divided by.
struct CorrectionScales {
    float signal_min;
    float curve_scale;
    float sigma;
    float curve_factor;
    float divisor;
};

// The grid point below the wavelength when the grid is taken as 5.0 apart from window_low,
// kept to 1..66 so that the bracketing pair always lies on the curve: wavelengths at or below
// 395.0 or at or above 730.0 extend the first or the last segment.
int grid_index(float wavelength);

// The straight line through the bracketing grid points, at the wavelength.
float interpolate_response(const ResponseCurve& curve, float wavelength);

// (signal - signal_min) * response * curve_scale / sigma * curve_factor / divisor, evaluated
// strictly from left to right.
float calibrate_point(const CorrectionScales& scales, float signal, float point_response);

}  // namespace fluxcal
