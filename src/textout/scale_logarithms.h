// SPDX-License-Identifier: BSD-3-Clause
// Integer logarithms for the shortest-digit search, each checked at compile time against an
// exact comparison of powers over every exponent the search uses.
#pragma once

#include <cstdint>

#include "files/binary32.h"
#include "files/uint128.h"

namespace fluxcal {

// The binary exponents q of c * 2^q that the search meets: subnormals and the smallest normal
// binade share the lowest; the highest is that of biased exponent 254.
inline constexpr int smallest_binary_exponent = binary32_subnormal_exponent;
inline constexpr int largest_binary_exponent =
    binary32_exponent_count - 1 - binary32_exponent_offset;
static_assert(smallest_binary_exponent == -149 && largest_binary_exponent == 104);

// floor(q * log10 2). Exact for |q| < 6432163 (q = 6432163 is the first failure, found by
// comparison with the logarithm to 90 bits).
constexpr int floor_log10_pow2(int q) {
    return static_cast<int>((std::int64_t{q} * 661971961083) >> 41);
}

// floor(log10(3/4 * 2^q)), the exponent an irregular interval (three quarters of 2^q wide)
// starts from. Exact for -3606690 < q < 3150620.
constexpr int floor_log10_three_quarters_pow2(int q) {
    return static_cast<int>((std::int64_t{q} * 661971961083 - 274743187321) >> 41);
}

// floor(e * log2 10). Exact for |e| < 1838395.
constexpr int floor_log2_pow10(int e) {
    return static_cast<int>((std::int64_t{e} * 913124641741) >> 38);
}

// Exact comparisons of a * 2^x with b * 2^y, for numbers below 2^120.
namespace exact_powers {

constexpr int bit_width(uint128 a) {
    int width = 0;
    for (; a != 0; a >>= 1)
        ++width;
    return width;
}

// 5^n for n up to 51, the largest power of five below 2^120.
constexpr uint128 power_of_five(int n) {
    uint128 power = 1;
    for (int i = 0; i < n; ++i)
        power *= 5;
    return power;
}
static_assert(bit_width(power_of_five(51)) <= 120);

constexpr bool scaled_at_most(uint128 a, int x, uint128 b, int y) {
    if (a == 0) return true;
    if (x >= y) return x - y < 128 - bit_width(a) && (a << (x - y)) <= b;
    return y - x >= 128 - bit_width(b) || a <= (b << (y - x));
}

// 10^k <= m * 2^e; 10^k is 5^k * 2^k, and for negative k the inverse moves to the other side.
constexpr bool power_of_ten_at_most(int k, uint128 m, int e) {
    if (k >= 0) return scaled_at_most(power_of_five(k), k, m, e);
    return scaled_at_most(1, 0, m * power_of_five(-k), e - k);
}

// 2^b <= 10^e.
constexpr bool power_of_two_at_most_power_of_ten(int b, int e) {
    if (e >= 0) return scaled_at_most(1, b, power_of_five(e), e);
    return scaled_at_most(power_of_five(-e), b - e, 1, 0);
}

// k = floor(log10(m * 2^q)) exactly when 10^k <= m * 2^q < 10^(k+1).
constexpr bool is_floor_log10(int k, uint128 m, int q) {
    return power_of_ten_at_most(k, m, q) && !power_of_ten_at_most(k + 1, m, q);
}

constexpr bool is_floor_log2_pow10(int b, int e) {
    return power_of_two_at_most_power_of_ten(b, e) && !power_of_two_at_most_power_of_ten(b + 1, e);
}

// Both decimal logarithms over every binary exponent, and floor_log2_pow10 over every decimal
// exponent the search scales by (those of 10^-k for each k found, one beyond at both ends).
constexpr bool decimal_logarithms_exact() {
    for (int q = smallest_binary_exponent; q <= largest_binary_exponent; ++q) {
        if (!is_floor_log10(floor_log10_pow2(q), 1, q)) return false;
        if (!is_floor_log10(floor_log10_three_quarters_pow2(q), 3, q - 2)) return false;
    }
    const int lowest = -floor_log10_pow2(largest_binary_exponent) - 1;
    const int highest = -floor_log10_three_quarters_pow2(smallest_binary_exponent) + 1;
    for (int e = lowest; e <= highest; ++e) {
        if (!is_floor_log2_pow10(floor_log2_pow10(e), e)) return false;
    }
    return true;
}
static_assert(decimal_logarithms_exact());

}  // namespace exact_powers

}  // namespace fluxcal
