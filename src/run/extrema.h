// The two values of the extrema file: the scan's extreme signals made multiples of ten.
#pragma once

#include <cstdint>

namespace fluxcal {

// signal_min rounded toward zero to a multiple of ten.
std::int32_t extrema_low(float signal_min);

// The smallest multiple of ten above signal_max; the sum with 10.0 is formed in the extended
// format. A sum outside the 32-bit range gives -2147483640.
std::int32_t extrema_high(float signal_max);

}  // namespace fluxcal
