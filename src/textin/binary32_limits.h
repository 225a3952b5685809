// Bounds of binary32 and of the decimal texts that can still round to a finite nonzero value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fluxcal {

inline constexpr std::uint32_t binary32_sign_bit = 0x80000000u;
inline constexpr std::uint32_t binary32_infinity_bits = 0x7F800000u;
inline constexpr std::uint32_t binary32_quiet_nan_bits = 0x7FC00000u;
inline constexpr std::uint32_t binary32_fraction_mask = 0x007FFFFFu;

// A value 0.d1d2... x 10^p with d1 nonzero lies in [10^(p-1), 10^p). From p = 40 on it is at
// least 1e39, beyond the overflow midpoint (about 3.4e38); up to p = -46 it is below 1e-46, under
// half the smallest subnormal (about 7.0e-46).
inline constexpr std::int64_t largest_finite_decimal_power = 39;
inline constexpr std::int64_t smallest_nonzero_decimal_power = -45;

// Every binary32 value and every midpoint between two neighbours has at most 113 significant
// decimal digits, so digits past this count only matter by being nonzero.
inline constexpr std::size_t significant_digits_kept = 120;

}  // namespace fluxcal
