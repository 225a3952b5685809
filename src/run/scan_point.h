// The scan of one spectrum point, made right after its read step.
#pragma once

#include <cstdint>

#include "run/run_state.h"

namespace fluxcal {

// Updates the smallest and largest eligible signal (points from 3 on, signal 0.0 or more) and
// the start and end of the correction window. Comparisons are exact and false for a NaN.
void scan_point(ScanResults& scan, std::int32_t j, float wavelength, float signal,
                std::int32_t point_count);

}  // namespace fluxcal
