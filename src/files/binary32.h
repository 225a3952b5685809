// SPDX-License-Identifier: BSD-3-Clause
// The single-precision format: its bit fields, its exponent range and the decimal bounds that
// follow from them. The reader and the writers both take these facts from here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fluxcal {

// Bit fields: a sign bit, 8 exponent bits biased by 127, 23 fraction bits.
inline constexpr int binary32_fraction_bits = 23;
inline constexpr std::uint32_t binary32_sign_bit = 0x80000000u;
inline constexpr std::uint32_t binary32_infinity_bits = 0x7F800000u;
inline constexpr std::uint32_t binary32_quiet_nan_bits = 0x7FC00000u;
inline constexpr std::uint32_t binary32_fraction_mask = (1u << binary32_fraction_bits) - 1;
inline constexpr std::uint32_t binary32_hidden_bit = 1u << binary32_fraction_bits;
static_assert(binary32_infinity_bits == 0xFFu << binary32_fraction_bits);
static_assert(binary32_quiet_nan_bits == (binary32_infinity_bits | binary32_hidden_bit >> 1));

// A finite value is c * 2^(biased exponent - 150) with c its 24-bit significand; subnormals
// (biased exponent 0) share the exponent of biased exponent 1, 2^-149.
inline constexpr int binary32_exponent_offset = 150;
inline constexpr int binary32_subnormal_exponent = 1 - binary32_exponent_offset;
inline constexpr int binary32_exponent_count = 255;  // the finite biased exponents 0 to 254

// A value 0.d1d2... x 10^p with d1 nonzero lies in [10^(p-1), 10^p). From p = 40 on it is at
// least 1e39, beyond the overflow midpoint (about 3.4e38); up to p = -46 it is below 1e-46, under
// half the smallest subnormal (about 7.0e-46).
inline constexpr std::int64_t largest_finite_decimal_power = 39;
inline constexpr std::int64_t smallest_nonzero_decimal_power = -45;

// The longest exact decimal expansions: (2^24 - 1) * 2^-149 has 112 significant digits, the
// midpoint above it 113, and no value has more than 149 digits after the point.
inline constexpr int binary32_value_digits = 112;
inline constexpr int binary32_midpoint_digits = 113;
inline constexpr int binary32_fraction_digits = 149;

// The reader keeps this many significant digits: past the longest midpoint, the digits only
// matter by being nonzero.
inline constexpr std::size_t significant_digits_kept = 120;
static_assert(significant_digits_kept > binary32_midpoint_digits);

}  // namespace fluxcal
