// The decimal digits of a number below 10^9, first digit first, in a field of nine characters.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "textout/digit_tables.h"

namespace fluxcal {

// The number of decimal digits of m, for 1 <= m < 10^9: the bit width gives the count or one
// less (1233 / 4096 lies just above log10 2), and one comparison settles which.
inline int decimal_length(std::uint32_t m) {
    const int guess = (std::bit_width(m) * 1233) >> 12;
    return guess + (m >= powers_of_ten_32[static_cast<std::size_t>(guess)] ? 1 : 0);
}

// Scales the fraction of the fixed-point number by 100 and stores the two digits that come up
// into its whole part.
inline void put_next_digit_pair(std::uint64_t& scaled, char* out) {
    constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << leading_digit_fraction_bits) - 1;
    scaled = (scaled & fraction_mask) * 100;
    std::memcpy(out, digit_pairs + 2 * (scaled >> leading_digit_fraction_bits), 2);
}

// out[0..8] receives the n digits of m (10^(n-1) <= m < 10^n, n <= 9) and then '0' up to nine
// characters. m / 10^(n-1) is held with 57 fraction bits, taken from above by less than m / 2^57;
// even scaled by 10^8 that excess stays below 0.7 of the last digit pair, so every digit, and
// every zero after the last one, comes out exact. The whole part is the first digit, and each
// scaling of the fraction by 100 brings up the next two. No product reaches 2^64: the scaled
// number stays below 10 * 2^57 and 100 times a fraction below 100 * 2^57.
inline void write_digits_left_aligned(std::uint32_t m, int n, char* out) {
    std::uint64_t scaled = m * leading_digit_multipliers[static_cast<std::size_t>(n - 1)];
    out[0] = static_cast<char>('0' + (scaled >> leading_digit_fraction_bits));
    put_next_digit_pair(scaled, out + 1);
    put_next_digit_pair(scaled, out + 3);
    put_next_digit_pair(scaled, out + 5);
    put_next_digit_pair(scaled, out + 7);
}

}  // namespace fluxcal
