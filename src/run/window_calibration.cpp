// SPDX-License-Identifier: BSD-3-Clause
#include "run/window_calibration.h"

#include "run/correction.h"

namespace fluxcal {

ScanResults scan_points(const float* wavelength, const float* signal, std::int32_t count,
                        std::int32_t point_count) {
    ScanResults scan{.window_end = point_count};
    // In ascending order, since each call updates the one scan that the next call receives; j
    // counts from 1, the arrays from 0.
    for (std::int32_t j = 1; j <= count; ++j)
        scan_point(scan, j, wavelength[j - 1], signal[j - 1], point_count);
    return scan;
}

std::size_t window_size(const ScanResults& scan) {
    // Widened before subtracting, so the difference cannot overflow 32 bits. A start of 3 and an
    // end of 7 give 4, points 3 to 6.
    const std::int64_t size = std::int64_t{scan.window_end} - scan.window_start;
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

void calibrate_window(const float* wavelength, const float* signal, const ScanResults& scan,
                      const ResponseCurve& curve, const CorrectionScales& scales,
                      float* calibrated_value) {
    const PointCorrection correction(curve, scales);
    // Point 3 is at index 2. Both input arrays must reach point window_end - 1.
    const std::size_t first = static_cast<std::size_t>(scan.window_start) - 1;
    const std::size_t size = window_size(scan);
    for (std::size_t k = 0; k < size; ++k) {
        const float point_response = correction.interpolate_response(wavelength[first + k]);
        // Output starts at index 0 whatever the window's start.
        calibrated_value[k] = correction.calibrate_point(signal[first + k], point_response);
    }
}

}  // namespace fluxcal
