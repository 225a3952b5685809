// SPDX-License-Identifier: BSD-3-Clause
// Constants for writing decimal digits: two-character digit pairs, powers of ten and the
// multipliers that turn a number into a fixed-point fraction below one.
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

// Entry n holds 2^64 / 10^n rounded up, for n from 1 to 9: a number below 10^n times it is the
// number over 10^n, a fraction below one held in 64 bits, taken from above. Entry 0 is unused.
inline constexpr std::array<std::uint64_t, 10> digit_fraction_multipliers = [] {
    std::array<std::uint64_t, 10> table{};
    for (std::size_t n = 1; n < table.size(); ++n) {
        const std::uint64_t power = powers_of_ten_32[n];
        table[n] =
            (~std::uint64_t{0}) / power + 1;  // (2^64 - 1) / 10^n + 1, 10^n not dividing 2^64
    }
    return table;
}();
static_assert(digit_fraction_multipliers[1] == 0x199999999999999A);
static_assert(digit_fraction_multipliers[9] == 18446744074);

}  // namespace fluxcal
