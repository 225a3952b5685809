// The decimal digits of a number below 10^9, first digit first, in a field of nine characters.
#pragma once

#include <array>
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

// The two digits that a 64-bit fraction brings up when scaled by 100, the first in the low byte.
inline std::uint64_t digit_pair_of_fraction(std::uint64_t fraction) {
    __extension__ typedef unsigned __int128 uint128;
    const auto hundredths = static_cast<std::size_t>((uint128{fraction} * 100) >> 64);
    std::uint16_t pair;
    std::memcpy(&pair, digit_pairs + 2 * hundredths, 2);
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
// of 9, any m below 10^9 gets nine digits, its leading zeros included. The first digit is the
// whole part of m / 10^(n-1) held with 57 fraction bits; each pair after it comes from its own
// product, the fraction of m / 10^(n-1-2j) in 64 bits, so that none waits for another. Both are
// taken from above by less than m units of their last bit (below 7 * 10^-9 of one): the number
// is a multiple of 10^-8 or coarser short of the next integer, so the excess never reaches it,
// and scaled by 100 the excess stays below 10^-6, the least gap between such a scaled fraction
// and the next integer; every digit, and every zero after the last one, comes out exact. The
// first product stays below 10 * 2^57, inside 64 bits.
inline NineDigits nine_digits_of(std::uint32_t m, int n) {
    const auto row = static_cast<std::size_t>(n - 1);
    const std::uint64_t first_scaled = std::uint64_t{m} * leading_digit_multipliers[row];
    const auto first = static_cast<char>('0' + (first_scaled >> leading_digit_fraction_bits));
    const std::array<std::uint64_t, 4>& pairs = digit_pair_multipliers[row];
    const std::uint64_t low =
        digit_pair_of_fraction(m * pairs[0]) | digit_pair_of_fraction(m * pairs[1]) << 16;
    const std::uint64_t high =
        digit_pair_of_fraction(m * pairs[2]) | digit_pair_of_fraction(m * pairs[3]) << 16;
    return {first, low | high << 32};
}

// out[0..8] receives the nine characters of nine_digits_of(m, n).
inline void write_digits_left_aligned(std::uint32_t m, int n, char* out) {
    const NineDigits digits = nine_digits_of(m, n);
    out[0] = digits.first;
    std::memcpy(out + 1, &digits.rest, 8);
}

}  // namespace fluxcal
