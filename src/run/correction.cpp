// SPDX-License-Identifier: BSD-3-Clause
#include "run/correction.h"

#include <bit>
#include <cstdint>
#include <limits>

namespace fluxcal {

static_assert(std::numeric_limits<float>::is_iec559);

namespace {

constexpr Extended::Divisor grid_spacing{Extended{5.0f}};

// The index from the extended quotient, for any wavelength.
int grid_index_in_extended(float wavelength) {
    const Extended q = (Extended{wavelength} - Extended{window_low}) / grid_spacing;
    // The index is q truncated, plus 1; beyond 1..66 it would leave the curve. An infinity
    // counts with its side, a NaN takes the first segment and gives a NaN all the same.
    if (q >= Extended{float{curve_points - 2}}) return curve_points - 1;
    if (!(q > Extended{-1.0f})) return 1;
    return truncate_to_int32(q) + 1;
}

// A wavelength from 256 up to 1024 is a whole number of steps of 2^-15, and so is its distance
// from window_low; that distance over 5 is then a whole multiple of 1/163840, which the extended
// rounding (an error below 2^-56 at these magnitudes) never moves onto or past a whole number.
// The truncation of the extended quotient and its comparisons with 65 and -1 are then those of
// the exact quotient, which integers give.
constexpr std::uint32_t binade_of_256 = std::bit_cast<std::uint32_t>(256.0f) >> 23;
constexpr std::int32_t steps_per_unit = 1 << 15;
constexpr std::int32_t steps_per_grid_spacing = 5 * steps_per_unit;
constexpr auto window_low_steps = static_cast<std::int32_t>(window_low) * steps_per_unit;
static_assert(window_low == 400.0f &&
              std::bit_cast<std::uint32_t>(1024.0f) >> 23 == binade_of_256 + 2);

}  // namespace

int grid_index(float wavelength) {
    const auto bits = std::bit_cast<std::uint32_t>(wavelength);
    const std::uint32_t binade = (bits >> 23) - binade_of_256;  // a set sign bit makes it large
    if (binade > 1) return grid_index_in_extended(wavelength);
    // The significand with its leading bit is the wavelength in steps for 256 to 512, half of it
    // for 512 to 1024.
    const auto steps =
        static_cast<std::int32_t>(((bits & 0x7FFFFF) | 0x800000) << binade) - window_low_steps;
    if (steps >= (curve_points - 2) * steps_per_grid_spacing) return curve_points - 1;
    if (steps <= -steps_per_grid_spacing) return 1;
    return steps / steps_per_grid_spacing + 1;  // toward zero, as the truncation
}

PointCorrection::PointCorrection(const ResponseCurve& curve, const CorrectionScales& scales)
    : scales_(scales), short_scales_(scales), bracket_scales_(scales) {
    for (int i = 1; i < curve_points; ++i) {
        const float x0 = curve.curve_wavelength[i], x1 = curve.curve_wavelength[i + 1];
        const float y0 = curve.curve_response[i], y1 = curve.curve_response[i + 1];
        segments_[i] = CurveSegment<Extended>(x0, x1, y0, y1);
        if constexpr (has_short_form) {
            short_segments_[i] = CurveSegment<ExtendedShortForm>(x0, x1, y0, y1);
            bracket_segments_[i] = BracketSegment(x0, x1, y0, y1);
        }
    }
}

void PointCorrection::set_signal_min(float signal_min) {
    scales_.signal_min = signal_min;
    short_scales_.signal_min = signal_min;
    bracket_scales_.signal_min = signal_min;
}

// A NaN from the short form says that an operation left its short path, or that the result is a
// NaN in Extended too; in either case Extended gives the result. Out of line: the points that
// come here are rare, and the loop over the others stays short.
[[gnu::noinline]] float PointCorrection::interpolate_in_extended(float wavelength,
                                                                 int segment) const {
    const float response = interpolation_chain(wavelength, short_segments_[segment]);
    if (response == response) return response;
    return interpolation_chain(wavelength, segments_[segment]);
}

[[gnu::noinline]] float PointCorrection::calibrate_in_extended(float signal,
                                                               float point_response) const {
    const float value = calibration_chain(short_scales_, signal, point_response);
    if (value == value) return value;
    return calibration_chain(scales_, signal, point_response);
}

float PointCorrection::interpolate_response(float wavelength) const {
    const int i = grid_index(wavelength);
    if constexpr (has_short_form) {
        float response;
        if (bracket_interpolation(wavelength, bracket_segments_[i], response)) return response;
        return interpolate_in_extended(wavelength, i);
    }
    return interpolation_chain(wavelength, segments_[i]);
}

float PointCorrection::calibrate_point(float signal, float point_response) const {
    if constexpr (has_short_form) {
        float value;
        if (bracket_calibration(bracket_scales_, signal, point_response, value)) return value;
        return calibrate_in_extended(signal, point_response);
    }
    return calibration_chain(scales_, signal, point_response);
}

// Each point's chains depend on nothing of the points before it, so the processor overlaps the
// chains of neighbouring points.
void PointCorrection::calibrate_points(const SpectrumPoints& points, std::int32_t first,
                                       std::int32_t count, float* values) const {
    for (std::int32_t k = 0; k < count; ++k)
        values[k] = calibrate(points.wavelength(first + k), points.signal(first + k));
}

void scan_point(ScanResults& scan, std::int32_t j, float wavelength, float signal,
                std::int32_t point_count) {
    if (signal >= 0.0f) {
        if (scan.signal_min > signal && j >= 3) scan.signal_min = signal;
        if (signal > scan.signal_max && j >= 3) scan.signal_max = signal;
    }
    // A start of 1 still counts as unset, so point 1 never keeps the window from moving on.
    if (wavelength > window_low && scan.window_start == 1) scan.window_start = j;
    if (wavelength >= window_high && scan.window_end == point_count) scan.window_end = j - 1;
}

// Integer division truncates toward zero, and -2147483648 / 10 * 10 stays in range.
static std::int32_t down_to_ten(std::int32_t value) {
    return value / 10 * 10;
}

std::int32_t extrema_low(float signal_min) {
    return down_to_ten(truncate_to_int32(Extended{signal_min}));
}

std::int32_t extrema_high(float signal_max) {
    return down_to_ten(truncate_to_int32(Extended{signal_max} + Extended{10.0f}));
}

}  // namespace fluxcal
