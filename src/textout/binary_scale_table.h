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

// The scale of a binade of normal values c * 2^q (c from 2^23 to below 2^24) with what it tells
// of v / 10^k ahead of the search: its whole part has `length` digits for c below `longer_from`
// and one more from there on (2^24 when no c reaches that). Every decimal the search picks has
// the same digit count as that whole part, unless it is the power of ten just above it.
struct BinadeScale {
    __extension__ typedef unsigned __int128 uint128;

    uint128 half_interval;  // g * (2 << h): two quarters, the half width of the interval, scaled
    DecimalScale scale;
    std::uint32_t longer_from;
    int length;
};

namespace exact_powers {

// The digit count of floor(c * 2^q / 10^k): the n with 10^(n-1) <= c * 2^q / 10^k < 10^n.
constexpr int whole_part_length(std::uint32_t c, int q, int k) {
    int n = 1;
    while (power_of_ten_at_most(k + n, c, q))
        ++n;
    return n;
}

// The least c of the binade whose whole part has one digit more than at 2^23, by bisection: the
// count grows with c.
constexpr std::uint32_t first_longer(int q, int k) {
    const int length = whole_part_length(binary32_hidden_bit, q, k);
    std::uint32_t low = binary32_hidden_bit;  // its count is `length`
    std::uint32_t high = 2 * binary32_hidden_bit;
    while (high - low > 1) {
        const std::uint32_t middle = low + (high - low) / 2;
        (whole_part_length(middle, q, k) > length ? high : low) = middle;
    }
    return high;
}

}  // namespace exact_powers

// Entry e: the scale of a value with biased exponent e whose interval is symmetric, k being the
// largest exponent with 10^k no wider than the gap 2^q between neighbours. Entry 0, the
// subnormals, shares the scale of entry 1; its lengths are those of entry 1 and do not hold for
// subnormal significands.
inline constexpr std::array<BinadeScale, binary32_exponent_count> regular_scales = [] {
    std::array<BinadeScale, binary32_exponent_count> table{};
    for (int e = 0; e < binary32_exponent_count; ++e) {
        const int q = e == 0 ? binary32_subnormal_exponent : e - binary32_exponent_offset;
        const int k = floor_log10_pow2(q);
        const DecimalScale scale = decimal_scale(q, k);
        const BinadeScale::uint128 half_interval = BinadeScale::uint128{scale.g} << (scale.h + 1);
        table[static_cast<std::size_t>(e)] = {
            half_interval, scale, exact_powers::first_longer(q, k),
            exact_powers::whole_part_length(binary32_hidden_bit, q, k)};
    }
    return table;
}();

// The binade's significands reach at most one digit count further: v / 10^k is at least 1 and
// below 20 times 2^23 within a binade, so its whole part spans 7 to 9 digits and a binade covers
// a factor of two of them.
constexpr bool binade_lengths_bounded() {
    for (const BinadeScale& entry : regular_scales) {
        if (entry.length < 7 || entry.length > 9) return false;
        if (entry.longer_from < binary32_hidden_bit || entry.longer_from > 2 * binary32_hidden_bit)
            return false;
        if (entry.length == 9 && entry.longer_from != 2 * binary32_hidden_bit) return false;
    }
    return true;
}
static_assert(binade_lengths_bounded());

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
