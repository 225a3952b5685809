// SPDX-License-Identifier: BSD-3-Clause
// The correction of one point as the chains define it, with nothing made ready in advance: what
// the run's prepared correction must give bit for bit.
#pragma once

#include "run/correction.h"
#include "run/correction_chains.h"
#include "run/extended.h"

namespace fluxcal {

// The straight line through the bracketing grid points, at the wavelength.
inline float interpolate_response(const ResponseCurve& curve, float wavelength) {
    const int i = grid_index(wavelength);
    return interpolation_chain<Extended>(wavelength, curve.curve_wavelength[i],
                                         curve.curve_wavelength[i + 1], curve.curve_response[i],
                                         curve.curve_response[i + 1]);
}

// A curve whose segment around the wavelength runs from (x0, y0) to (x1, y1), zero elsewhere.
inline ResponseCurve curve_around(float wavelength, float x0, float x1, float y0, float y1) {
    ResponseCurve curve;
    const int i = grid_index(wavelength);
    curve.curve_wavelength[i] = x0;
    curve.curve_wavelength[i + 1] = x1;
    curve.curve_response[i] = y0;
    curve.curve_response[i + 1] = y1;
    return curve;
}

// (signal - signal_min) * response * curve_scale / sigma * curve_factor / divisor, evaluated
// strictly from left to right.
inline float calibrate_point(const CorrectionScales& scales, float signal, float point_response) {
    return calibration_chain<Extended>(scales, signal, point_response);
}

}  // namespace fluxcal
