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

}  // namespace fluxcal
