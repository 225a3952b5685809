// The decimal digits of a number below 10^9, first digit first, in a field of nine characters.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "textout/digit_tables.h"

namespace fluxcal {

// The number of decimal digits of m, for 1 <= m < 10^9: the bit width gives the count or one
// less (1233 / 4096 lies just above log10 2), and one comparison settles which.
// The bit width comes from the count of leading zeros, defined here as m is not zero.
inline int decimal_length(std::uint32_t m) {
    const int guess = ((32 - __builtin_clz(m)) * 1233) >> 12;
    return guess + (m >= powers_of_ten_32[static_cast<std::size_t>(guess)] ? 1 : 0);
}

static_assert(std::endian::native == std::endian::little,
              "digits are packed into words first character lowest");

// Scales the fraction of the fixed-point number by 100 and returns the two digits that come up
// into its whole part, the first in the low byte.
inline std::uint64_t next_digit_pair(std::uint64_t& scaled) {
    constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << leading_digit_fraction_bits) - 1;
    scaled = (scaled & fraction_mask) * 100;
    std::uint16_t pair;
    std::memcpy(&pair, digit_pairs + 2 * (scaled >> leading_digit_fraction_bits), 2);
    return pair;
}

// The nine characters of a number: the first, and the eight after it packed into a word whose
// low byte is the character right after the first. Kept in registers, they can be stored in one
// go where the text needs them and examined without reading memory back.
struct NineDigits {
    char first;
    std::uint64_t rest;
};

inline constexpr std::uint64_t eight_zero_characters = 0x3030303030303030;

// The n digits of m (10^(n-1) <= m < 10^n, n <= 9) and then '0' up to nine characters; with n
// of 9, any m below 10^9 gets nine digits, its leading zeros included. m / 10^(n-1) is held with
// 57 fraction bits, taken from above by less than m / 2^57; even scaled by 10^8 that excess stays
// below 0.7 of the last digit pair, so every digit, and every zero after the last one, comes out
// exact. The whole part is the first digit, and each scaling of the fraction by 100 brings up
// the next two. No product reaches 2^64: the scaled number stays below 10 * 2^57 and 100 times a
// fraction below 100 * 2^57. The four scalings form one chain; the table loads hang off it.
inline NineDigits nine_digits_of(std::uint32_t m, int n) {
    std::uint64_t scaled = m * leading_digit_multipliers[static_cast<std::size_t>(n - 1)];
    const auto first = static_cast<char>('0' + (scaled >> leading_digit_fraction_bits));
    std::uint64_t rest = next_digit_pair(scaled);
    rest |= next_digit_pair(scaled) << 16;
    rest |= next_digit_pair(scaled) << 32;
    rest |= next_digit_pair(scaled) << 48;
    return {first, rest};
}

// out[0..8] receives the nine characters of nine_digits_of(m, n).
inline void write_digits_left_aligned(std::uint32_t m, int n, char* out) {
    const NineDigits digits = nine_digits_of(m, n);
    out[0] = digits.first;
    std::memcpy(out + 1, &digits.rest, 8);
}

}  // namespace fluxcal
