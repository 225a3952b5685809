// Conversion of an extended real to a default integer.
#pragma once

#include <cstdint>

namespace fluxcal {

// Truncates toward zero. A value outside the signed 32-bit range, an infinity or a NaN gives
// -2147483648; the bare conversion of such a value would be undefined.
constexpr std::int32_t truncate_to_int32(long double value) {
    if (value > -2147483649.0L && value < 2147483648.0L) return static_cast<std::int32_t>(value);
    return INT32_MIN;
}

}  // namespace fluxcal
