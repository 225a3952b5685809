// Constants for writing decimal digits: two-character digit pairs, powers of ten and the
// multipliers that turn a number into a fixed-point fraction below ten.
#pragma once

#include <array>
#include <cstdint>

namespace fluxcal {

// Entry 2n and 2n + 1 hold the tens and the units digit of n.
inline constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Entry e holds 10^e.
inline constexpr std::array<std::uint32_t, 10> powers_of_ten_32 = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// The fixed-point numbers that the digit writer works on have this many fraction bits.
inline constexpr int leading_digit_fraction_bits = 57;

// Entry n - 1 holds 2^57 / 10^(n-1) rounded up: a number of n digits times it is the number over
// 10^(n-1), a fixed-point value below ten, taken from above.
inline constexpr std::array<std::uint64_t, 9> leading_digit_multipliers = [] {
    std::array<std::uint64_t, 9> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::uint64_t power = powers_of_ten_32[i];
        table[i] = ((std::uint64_t{1} << leading_digit_fraction_bits) + power - 1) / power;
    }
    return table;
}();

// Entry n - 1, j holds 2^64 * 100^j / 10^(n-1) rounded up and taken modulo 2^64, for the pairs
// j = 0 to 3 after the first digit. A number of n digits times it, modulo 2^64, is the fraction
// of the number over 10^(n-1-2j) in 64 bits (taken from above): the whole part falls away with
// the bits above, so every pair comes from its own product and needs no mask.
inline constexpr std::array<std::array<std::uint64_t, 4>, 9> digit_pair_multipliers = [] {
    __extension__ typedef unsigned __int128 uint128;
    std::array<std::array<std::uint64_t, 4>, 9> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const uint128 power = powers_of_ten_32[i];
        uint128 hundreds = 1;  // 100^j, up to 10^6
        for (std::size_t j = 0; j < table[i].size(); ++j, hundreds *= 100) {
            // 2^64 * 100^j, less one so that the quotient rounds up, stays below 2^84.
            const uint128 scaled = ((hundreds << 64) - 1) / power + 1;
            table[i][j] = static_cast<std::uint64_t>(scaled);
        }
    }
    return table;
}();

// Spot values: one digit has no fraction after it, and three digits none after their first pair,
// so those multipliers are whole; seven digits end with their third pair; for nine digits the
// first pair's multiplier is 2^64 / 10^8 rounded up.
static_assert(digit_pair_multipliers[0][0] == 0 && digit_pair_multipliers[2][1] == 0);
static_assert(digit_pair_multipliers[6][3] == 0 && digit_pair_multipliers[6][2] != 0);
static_assert(digit_pair_multipliers[8][0] == 184467440738);

}  // namespace fluxcal
