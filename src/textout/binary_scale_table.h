// SPDX-License-Identifier: BSD-3-Clause
// For each binary exponent of a single-precision value, the decimal scale that the shortest-digit
// search multiplies by.
#pragma once

#include <array>
#include <cstdint>

#include "files/binary32.h"
#include "files/uint128.h"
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

// g * cp / 2^96 with 32 bits below the point: the high word of the product, the value or an end
// of the interval in quarters of 10^k when cp is cb, cbl or cbr shifted by h.
constexpr std::uint64_t scaled_quarters(std::uint64_t g, std::uint64_t cp) {
    return static_cast<std::uint64_t>((static_cast<uint128>(g) * cp) >> 64);
}

// The scale of a binade of normal values c * 2^q (c from 2^23 to below 2^24) with what it tells
// of v / 10^k ahead of the search: the whole part s that the search computes has `length` digits
// for c below `longer_from` and one more from there on (2^24 when no c reaches that). Every
// decimal the search picks has the same digit count as s, unless it is the power of ten just
// above it.
struct BinadeScale {
    uint128 half_interval;  // g * (2 << h): two quarters, the half width of the interval, scaled
    DecimalScale scale;
    std::uint32_t longer_from;
    int length;
};

// s for significand c: the value's quarters without their two bits and the 32 below the point,
// exactly as the search takes it.
constexpr std::uint64_t searched_whole_part(const DecimalScale& scale, std::uint32_t c) {
    return scaled_quarters(scale.g, (std::uint64_t{c} << 2) << scale.h) >> 34;
}

constexpr int digit_count(std::uint64_t n) {
    int count = 1;
    for (; n >= 10; n /= 10)
        ++count;
    return count;
}

// The least c of the binade whose s has one digit more than at 2^23, by bisection: s grows with c.
constexpr std::uint32_t first_longer(const DecimalScale& scale) {
    const int length = digit_count(searched_whole_part(scale, binary32_hidden_bit));
    std::uint32_t low = binary32_hidden_bit;  // its count is `length`
    std::uint32_t high = 2 * binary32_hidden_bit;
    while (high - low > 1) {
        const std::uint32_t middle = low + (high - low) / 2;
        (digit_count(searched_whole_part(scale, middle)) > length ? high : low) = middle;
    }
    return high;
}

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
        table[static_cast<std::size_t>(e)] = {
            uint128{scale.g} << (scale.h + 1), scale, first_longer(scale),
            digit_count(searched_whole_part(scale, binary32_hidden_bit))};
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
