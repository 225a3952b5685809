// For each binary exponent of a single-precision value, the decimal scale that the shortest-digit
// search multiplies by.
#pragma once

#include <array>
#include <cstdint>

#include "files/binary32.h"
#include "textout/power_of_ten_table.h"
#include "textout/scale_logarithms.h"

namespace fluxcal {

// The search for c * 2^q works in units of 10^k: g is the table entry of 10^-k and h the shift
// for which g * (cb << h) / 2^96 equals cb * 2^q * 10^-k, for any cb below 2^26.
struct DecimalScale {
    std::uint64_t g;
    int k;
    int h;
};

constexpr DecimalScale decimal_scale(int q, int k) {
    return {scaled_powers_of_ten[static_cast<std::size_t>(-k - smallest_scaled_power)], k,
            q + floor_log2_pow10(-k) + 33};
}

// The table holds 10^-k for every k the search finds, regular or irregular: the logarithms
// fall as q falls, so the ends of the exponent range bound them (irregular intervals start at
// biased exponent 2).
static_assert(-floor_log10_pow2(largest_binary_exponent) >= smallest_scaled_power);
static_assert(-floor_log10_pow2(smallest_binary_exponent) <= largest_scaled_power);
static_assert(-floor_log10_three_quarters_pow2(largest_binary_exponent) >= smallest_scaled_power);
static_assert(-floor_log10_three_quarters_pow2(smallest_binary_exponent + 1) <=
              largest_scaled_power);

// Entry e: the scale of a value with biased exponent e whose interval is symmetric, k being the
// largest exponent with 10^k no wider than the gap 2^q between neighbours.
inline constexpr std::array<DecimalScale, binary32_exponent_count> regular_scales = [] {
    std::array<DecimalScale, binary32_exponent_count> table{};
    for (int e = 0; e < binary32_exponent_count; ++e) {
        const int q = e == 0 ? binary32_subnormal_exponent : e - binary32_exponent_offset;
        table[static_cast<std::size_t>(e)] = decimal_scale(q, floor_log10_pow2(q));
    }
    return table;
}();

// cb << h, for cb below 2^26, stays below 2^64 and loses no bit at every scale.
constexpr bool every_shift_in_range() {
    for (int q = smallest_binary_exponent; q <= largest_binary_exponent; ++q) {
        for (const int k : {floor_log10_pow2(q), floor_log10_three_quarters_pow2(q)}) {
            const int h = decimal_scale(q, k).h;
            if (h < 0 || h + 26 > 64) return false;
        }
    }
    return true;
}
static_assert(every_shift_in_range());

}  // namespace fluxcal
