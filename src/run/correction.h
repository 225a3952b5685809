// SPDX-License-Identifier: BSD-3-Clause
// The arithmetic of a run: the scan of each point, the correction of one point and the extrema.
// Every extended operation is carried out in the 80-bit extended format from single-precision
// operands; only the results are rounded to single precision or truncated to an integer.
#pragma once

#include <cstdint>
#include <type_traits>

#include "run/correction_bracket.h"
#include "run/correction_chains.h"
#include "run/extended.h"
#include "run/run_state.h"

namespace fluxcal {

// The grid point below the wavelength when the grid is taken as 5.0 apart from window_low,
// kept to 1..66 so that the bracketing pair always lies on the curve: wavelengths at or below
// 395.0 or at or above 730.0 extend the first or the last segment.
int grid_index(float wavelength);

// For every point of a run: the straight line through the bracketing grid points at the
// wavelength, and (signal - signal_min) * response * curve_scale / sigma * curve_factor / divisor
// evaluated strictly from left to right, with each segment of the curve and the scales made
// ready once. Where the build's extended type has a short form (the software format), each chain
// is first decided in binary64 where it can be (correction_bracket.h), then run in the short
// form, and in Extended last.
class PointCorrection {
  public:
    PointCorrection(const ResponseCurve& curve, const CorrectionScales& scales);

    float interpolate_response(float wavelength) const;
    float calibrate_point(float signal, float point_response) const;

    // The correction of another spectrum on the same curve and scales: only signal_min changes,
    // and the curve's segments stay made.
    void set_signal_min(float signal_min);

    // The calibrated values of points first to first + count - 1, into values.
    void calibrate_points(const SpectrumPoints& points, std::int32_t first, std::int32_t count,
                          float* values) const;

  private:
    static constexpr bool has_short_form = !std::is_same_v<ExtendedShortForm, Extended>;

    float calibrate(float wavelength, float signal) const {
        return calibrate_point(signal, interpolate_response(wavelength));
    }
    // The chains in the short form, then in Extended where it gives a NaN.
    float interpolate_in_extended(float wavelength, int segment) const;
    float calibrate_in_extended(float signal, float point_response) const;

    CurveSegment<Extended> segments_[curve_points];  // segment i from grid point i, 1 to 66
    ExtendedScales<Extended> scales_;
    CurveSegment<ExtendedShortForm> short_segments_[has_short_form ? curve_points : 1];
    ExtendedScales<ExtendedShortForm> short_scales_;
    BracketSegment bracket_segments_[has_short_form ? curve_points : 1];
    BracketScales bracket_scales_;
};

// The data lines take their corrections in blocks of this many points, each block's computed
// before any of its lines is written.
inline constexpr std::int64_t correction_block_points = 256;

// The scan of one spectrum point, made right after its read step.
// Updates the smallest and largest eligible signal (points from 3 on, signal 0.0 or more) and
// the start and end of the correction window. Comparisons are exact and false for a NaN.
void scan_point(ScanResults& scan, std::int32_t j, float wavelength, float signal,
                std::int32_t point_count);

// The two values of the extrema file: the scan's extreme signals made multiples of ten.
// signal_min rounded toward zero to a multiple of ten.
std::int32_t extrema_low(float signal_min);

// The smallest multiple of ten above signal_max; the sum with 10.0 is formed in the extended
// format. A sum outside the 32-bit range gives -2147483640.
std::int32_t extrema_high(float signal_max);

}  // namespace fluxcal
