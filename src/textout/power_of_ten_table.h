// SPDX-License-Identifier: BSD-3-Clause
// Powers of ten for the shortest-digit search, as 64-bit fixed-point significands computed at
// compile time.
#pragma once

#include <array>
#include <cstdint>

#include "textout/scale_logarithms.h"

namespace fluxcal {

inline constexpr int smallest_scaled_power = -31;
inline constexpr int largest_scaled_power = 45;

namespace exact_powers {

// ceil(2^s / d) for a quotient below 2^64 and d below 2^120, by long division.
constexpr std::uint64_t ceil_power_of_two_over(int s, uint128 d) {
    uint128 quotient = 0;
    uint128 remainder = 1;
    for (int i = 0; i < s; ++i) {
        remainder <<= 1;
        quotient <<= 1;
        if (remainder >= d) {
            remainder -= d;
            quotient |= 1;
        }
    }
    return static_cast<std::uint64_t>(quotient + (remainder != 0 ? 1 : 0));
}

// g(e) = 10^e * 2^(63 - floor(log2 10^e)), rounded up. For e >= 0 it is 5^e * 2^(64 - width of
// 5^e), exact while 5^e has 64 bits or fewer (up to 10^27); for e < 0 it is
// 2^(63 - floor(log2 10^e) + e) / 5^-e.
constexpr std::uint64_t scaled_power_of_ten(int e) {
    if (e < 0) return ceil_power_of_two_over(63 - floor_log2_pow10(e) + e, power_of_five(-e));
    const uint128 five = power_of_five(e);
    const int shift = 64 - bit_width(five);
    if (shift >= 0) return static_cast<std::uint64_t>(five << shift);
    const uint128 unit = uint128{1} << -shift;
    return static_cast<std::uint64_t>((five + unit - 1) >> -shift);
}

}  // namespace exact_powers

// Entry e - smallest_scaled_power holds g(e), which lies in [2^63, 2^64). From 10^0 to 10^27 the
// product is an integer and g is exact; every other entry is rounded up to the next integer, so
// that a scaled value is never underestimated.
inline constexpr std::array<std::uint64_t, largest_scaled_power - smallest_scaled_power + 1>
    scaled_powers_of_ten = [] {
        std::array<std::uint64_t, largest_scaled_power - smallest_scaled_power + 1> table{};
        for (int e = smallest_scaled_power; e <= largest_scaled_power; ++e)
            table[static_cast<std::size_t>(e - smallest_scaled_power)] =
                exact_powers::scaled_power_of_ten(e);
        return table;
    }();

constexpr bool every_scaled_power_normalised() {
    for (const std::uint64_t g : scaled_powers_of_ten) {
        if (g >> 63 != 1) return false;
    }
    return true;
}
static_assert(every_scaled_power_normalised());

// Spot values: 10^-1 is 0.CCC...C rounded up, 10^0 is 2^63, 10^27 = 5^27 * 2^27 is the last exact
// entry and 10^28 the first rounded one.
static_assert(scaled_powers_of_ten[-1 - smallest_scaled_power] == 0xCCCCCCCCCCCCCCCD);
static_assert(scaled_powers_of_ten[0 - smallest_scaled_power] == 0x8000000000000000);
static_assert(scaled_powers_of_ten[27 - smallest_scaled_power] == 0xCECB8F27F4200F3A);
static_assert(scaled_powers_of_ten[28 - smallest_scaled_power] == 0x813F3978F8940985);

}  // namespace fluxcal
