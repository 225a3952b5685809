#include "run/scan_point.h"

namespace fluxcal {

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

}  // namespace fluxcal
