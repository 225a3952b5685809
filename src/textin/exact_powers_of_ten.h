// SPDX-License-Identifier: BSD-3-Clause
// Powers of ten that binary64 holds exactly: 10^k = 2^k x 5^k, and 5^22 still fits 53 bits.
#pragma once

#include <array>
#include <cstdint>

namespace fluxcal {

inline constexpr int largest_exact_power_of_ten = 22;

inline constexpr std::array<double, largest_exact_power_of_ten + 1> exact_powers_of_ten = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Integers below this are exact in binary64.
inline constexpr std::uint64_t exact_integer_limit = std::uint64_t{1} << 53;

// The binary64 bits below a binary32 significand: a value whose bits there are exactly the half
// pattern lies on a midpoint between two binary32 neighbours.
inline constexpr std::uint64_t below_binary32_mask = (std::uint64_t{1} << 29) - 1;
inline constexpr std::uint64_t binary32_half_pattern = std::uint64_t{1} << 28;

}  // namespace fluxcal
