// SPDX-License-Identifier: BSD-3-Clause
// Correctly rounded conversion of a real's text to binary32.
#pragma once

#include <bit>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textin/exact_powers_of_ten.h"
#include "textin/real_text.h"

namespace fluxcal {

// The binary32 nearest to the value of the scanned text, ties to even, with the text's sign;
// zero when the mantissa has no nonzero digit. It never fails.
float binary32_of(const RealText& text);

// The text is scanned and converted as above. A text of the reader's form (an optional sign,
// digits with at most one point, possibly no digit, then optionally "e", a sign and digits) is
// read whole; of any other bytes the longest start that has that form is read, and nothing at
// or past the text's end is ever looked at.
float decimal_to_binary32(std::string_view text);

namespace detail {

// The exact path below takes one binary64 division or multiplication as rounded once; a target
// that evaluates binary64 expressions in a wider format would round twice.
static_assert(FLT_EVAL_METHOD == 0, "binary64 operations must round once, to binary64");

// The digits (below 2^53) and the power of ten (at most 10^22) are exact in binary64, so one
// correctly rounded operation gives the binary64 nearest the value. Rounding that to binary32
// gives the nearest binary32 unless it lies exactly on a binary32 midpoint: a midpoint strictly
// between the value and its binary64 rounding would be a nearer binary64 number. Such a result,
// and any value beyond exact reach, is refused (false). The results lie between 10^-22 and
// 2^53 x 10^22, all normal binary32 values, where the midpoint test on the low bits holds.
inline bool exact_binary32(const RealText& text, float& result) {
    if (text.dropped_nonzero || text.significand >= exact_integer_limit ||
        text.power < -largest_exact_power_of_ten || text.power > largest_exact_power_of_ten) {
        return false;
    }
    const double whole = static_cast<double>(text.significand);
    const std::int64_t scale = text.power < 0 ? -text.power : text.power;
    const double power = exact_powers_of_ten[static_cast<std::size_t>(scale)];
    const double value = text.power < 0 ? whole / power : whole * power;
    if ((std::bit_cast<std::uint64_t>(value) & below_binary32_mask) == binary32_half_pattern) {
        return false;
    }
    const float rounded = static_cast<float>(value);
    result = text.negative ? -rounded : rounded;
    return true;
}

float inexact_binary32(const RealText& text);

}  // namespace detail

// Most texts of a few digits are settled inline by one exact binary64 operation; a mantissa of
// zeros gives zero with the text's sign there too.
inline float binary32_of(const RealText& text) {
    float value = 0;
    if (detail::exact_binary32(text, value)) return value;
    return detail::inexact_binary32(text);
}

}  // namespace fluxcal
