// SPDX-License-Identifier: BSD-3-Clause
// The correction of a whole spectrum held in memory, as the run computes it point by point: the
// scan of every point in order, then the calibrated value of every point of the window. For
// callers that have the points as arrays rather than as a file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "run/correction_chains.h"
#include "run/run_state.h"

namespace fluxcal {

// The scan of points 1 to count (arrays indexed from 0), with point_count as the header gives
// it: the window's end starts at point_count and the tests compare with it.
ScanResults scan_points(const float* wavelength, const float* signal, std::int32_t count,
                        std::int32_t point_count);

// The number of points in the window, window_start to window_end - 1: 0 when the end is not
// above the start.
std::size_t window_size(const ScanResults& scan);

// The calibrated value of every window point into calibrated_value (window_size values), with
// the curve's segments and the scales made ready once.
void calibrate_window(const float* wavelength, const float* signal, const ScanResults& scan,
                      const ResponseCurve& curve, const CorrectionScales& scales,
                      float* calibrated_value);

}  // namespace fluxcal
