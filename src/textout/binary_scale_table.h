// For each binary exponent of a single-precision value, the decimal scale that the shortest-digit
// search multiplies by.
#pragma once

#include <array>
#include <cstdint>

#include "textout/power_of_ten_table.h"

namespace fluxcal {

// A value is c * 2^(biased exponent - 150); subnormals (biased exponent 0) share 2^-149.
inline constexpr int binary32_exponent_offset = 150;
inline constexpr int subnormal_binary_exponent = -149;
inline constexpr int binary32_exponent_count = 255;  // the finite biased exponents 0 to 254

// floor(q * log10 2), exact for |q| below several million.
constexpr int floor_log10_pow2(int q) {
    return static_cast<int>((std::int64_t{q} * 661971961083) >> 41);
}

// floor(log10(3/4 * 2^q)): the width of an irregular interval is three quarters of 2^q.
constexpr int floor_log10_three_quarters_pow2(int q) {
    return static_cast<int>((std::int64_t{q} * 661971961083 - 274743187321) >> 41);
}

// floor(e * log2 10), exact for |e| below a few thousand.
constexpr int floor_log2_pow10(int e) {
    return static_cast<int>((std::int64_t{e} * 913124641741) >> 38);
}

// The search for c * 2^q works in units of 10^k: g is the table entry of 10^-k and h the shift
// for which g * (cb << h) / 2^96 equals cb * 2^q * 10^-k, for any cb below 2^26.
struct DecimalScale {
    std::uint64_t g;
    int k;
    int h;
};

constexpr DecimalScale decimal_scale(int q, int k) {
    return {scaled_powers_of_ten[-k - smallest_scaled_power], k, q + floor_log2_pow10(-k) + 33};
}

// Entry e: the scale of a value with biased exponent e whose interval is symmetric, k being the
// largest exponent with 10^k no wider than the gap 2^q between neighbours.
inline constexpr std::array<DecimalScale, binary32_exponent_count> regular_scales = [] {
    std::array<DecimalScale, binary32_exponent_count> table{};
    for (int e = 0; e < binary32_exponent_count; ++e) {
        const int q = e == 0 ? subnormal_binary_exponent : e - binary32_exponent_offset;
        table[static_cast<std::size_t>(e)] = decimal_scale(q, floor_log10_pow2(q));
    }
    return table;
}();

}  // namespace fluxcal
