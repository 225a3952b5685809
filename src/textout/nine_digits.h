// SPDX-License-Identifier: BSD-3-Clause
// The decimal digits of a number below 10^9, first digit first, in a field of nine characters.
#pragma once

#include <cstdint>

#include "files/character_words.h"
#include "files/uint128.h"
#include "textout/digit_tables.h"

namespace fluxcal {

// The number of decimal digits of m, for 1 <= m < 10^9: the bit width gives the count or one
// less (1233 / 4096 lies just above log10 2), and one comparison settles which.
// The bit width comes from the count of leading zeros, defined here as m is not zero.
inline int decimal_length(std::uint32_t m) {
    const int guess = ((32 - __builtin_clz(m)) * 1233) >> 12;
    return guess + (m >= powers_of_ten_32[static_cast<std::size_t>(guess)] ? 1 : 0);
}

// The two digits that a 64-bit fraction brings up when scaled by 100, the first in the low byte;
// the fraction is left with what remains of it. One product gives both.
inline std::uint64_t next_digit_pair(std::uint64_t& fraction) {
    const uint128 scaled = uint128{fraction} * 100;
    fraction = static_cast<std::uint64_t>(scaled);
    return load_two_characters(digit_pairs + 2 * static_cast<std::size_t>(scaled >> 64));
}

// The nine characters of a number: the first, and the eight after it packed into a word whose
// low byte is the character right after the first (files/character_words.h). Kept in registers,
// they can be stored in one go where the text needs them and examined without reading memory
// back.
struct NineDigits {
    char first;
    std::uint64_t rest;
};

inline constexpr std::uint64_t eight_zero_characters = 0x3030303030303030;

// The n digits of m (10^(n-1) <= m < 10^n, 1 <= n <= 9) and then '0' up to nine characters;
// with n of 9, any m below 10^9 gets nine digits, its leading zeros included. m / 10^n is held
// as a 64-bit fraction, and each scaling by 100 brings up the next two characters: five pairs,
// of which the last character falls away. The fraction is taken from above by less than
// m / 2^64, below 5.5 * 10^-11. For pair j the exact number scaled by 100^(j+1) is a multiple of
// 10^(2j+2-n): below one, that power is the least distance to the next integer, and the scaled
// excess stays under it as n <= 9; from one on, the number is whole and the scaled excess stays
// under one as 2j + 2 <= 10. So every digit, and every zero after the last one, comes out exact.
inline NineDigits nine_digits_of(std::uint32_t m, int n) {
    std::uint64_t fraction = m * digit_fraction_multipliers[static_cast<std::size_t>(n)];
    const std::uint64_t leading = next_digit_pair(fraction);
    std::uint64_t rest = leading >> 8;
    rest |= next_digit_pair(fraction) << 8;
    rest |= next_digit_pair(fraction) << 24;
    rest |= next_digit_pair(fraction) << 40;
    rest |= next_digit_pair(fraction) << 56;
    return {static_cast<char>(leading), rest};
}

// out[0..8] receives the nine characters of nine_digits_of(m, n).
inline void write_digits_left_aligned(std::uint32_t m, int n, char* out) {
    const NineDigits digits = nine_digits_of(m, n);
    out[0] = digits.first;
    store_eight_characters(out + 1, digits.rest);
}

}  // namespace fluxcal
