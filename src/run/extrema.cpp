#include "run/extrema.h"

#include "run/truncate.h"

namespace fluxcal {

// Integer division truncates toward zero, and -2147483648 / 10 * 10 stays in range.
static std::int32_t down_to_ten(std::int32_t value) {
    return value / 10 * 10;
}

std::int32_t extrema_low(float signal_min) {
    return down_to_ten(truncate_to_int32(static_cast<long double>(signal_min)));
}

std::int32_t extrema_high(float signal_max) {
    return down_to_ten(truncate_to_int32(static_cast<long double>(signal_max) + 10.0L));
}

}  // namespace fluxcal
