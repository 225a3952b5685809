#include "run/correction.h"

#include <limits>

namespace fluxcal {

static_assert(std::numeric_limits<float>::is_iec559);

int grid_index(float wavelength) {
    const Extended q = (Extended{wavelength} - Extended{window_low}) / Extended{5.0f};
    // The index is q truncated, plus 1; beyond 1..66 it would leave the curve. An infinity
    // counts with its side, a NaN takes the first segment and gives a NaN all the same.
    if (q >= Extended{float{curve_points - 2}}) return curve_points - 1;
    if (!(q > Extended{-1.0f})) return 1;
    return truncate_to_int32(q) + 1;
}

float interpolate_response(const ResponseCurve& curve, float wavelength) {
    const int i = grid_index(wavelength);
    return interpolation_chain<Extended>(wavelength, curve.curve_wavelength[i],
                                         curve.curve_wavelength[i + 1], curve.curve_response[i],
                                         curve.curve_response[i + 1]);
}

float calibrate_point(const CorrectionScales& scales, float signal, float point_response) {
    return calibration_chain<Extended>(scales, signal, point_response);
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
