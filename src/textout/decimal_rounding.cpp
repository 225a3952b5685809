// SPDX-License-Identifier: BSD-3-Clause
#include "textout/decimal_rounding.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "files/binary32.h"

namespace fluxcal {

namespace {

// Digits asked for beyond a value's exact expansion are zeros and need no arithmetic; the
// conversion is asked for a few more than the longest expansion holds.
constexpr std::int64_t most_significant_digits = 120;
constexpr std::int64_t most_fraction_digits = 160;
static_assert(most_significant_digits >= binary32_value_digits);
static_assert(most_fraction_digits >= binary32_fraction_digits);

// Room for "d." and the significant digits and "e-45", or the 39 digits of the integer part,
// the point and the fraction digits.
constexpr std::size_t text_room = 256;
static_assert(text_room > 2 + most_significant_digits + 4);
static_assert(text_room > 39 + 1 + most_fraction_digits);

// "d.ddde+XX" as the correctly rounding conversion writes it: digits and exponent.
ScientificDigits parse_scientific(std::string_view text) {
    const std::size_t e = text.find('e');
    ScientificDigits result{std::string(1, text[0]), 0};
    if (e > 1) result.digits.append(text.substr(2, e - 2));
    int exponent = 0;
    std::string_view power = text.substr(e + 1);
    const bool negative = power[0] == '-';
    std::from_chars(power.data() + 1, power.data() + power.size(), exponent);
    result.exponent = negative ? -exponent : exponent;
    return result;
}

}  // namespace

ScientificDigits round_to_significant(float magnitude, std::int64_t count) {
    const std::int64_t computed = std::min(count, most_significant_digits);
    char text[text_room];
    const auto end = std::to_chars(text, text + text_room, magnitude, std::chars_format::scientific,
                                   static_cast<int>(computed - 1));
    ScientificDigits result = parse_scientific({text, static_cast<std::size_t>(end.ptr - text)});
    result.digits.append(static_cast<std::size_t>(count - computed), '0');
    return result;
}

FixedDigits round_to_places(float magnitude, std::int64_t places) {
    const std::int64_t computed = std::min(places, most_fraction_digits);
    char text[text_room];
    const auto end = std::to_chars(text, text + text_room, magnitude, std::chars_format::fixed,
                                   static_cast<int>(computed));
    const std::string_view all(text, static_cast<std::size_t>(end.ptr - text));
    const std::size_t point = all.find('.');
    FixedDigits result{std::string(all.substr(0, point)), std::string()};
    if (point != std::string_view::npos) result.fraction = std::string(all.substr(point + 1));
    result.fraction.append(static_cast<std::size_t>(places - computed), '0');
    return result;
}

// With every significant digit kept nothing is rounded, so no carry can raise the exponent.
int exact_decimal_exponent(float magnitude) {
    char text[text_room];
    const auto end = std::to_chars(text, text + text_room, magnitude, std::chars_format::scientific,
                                   static_cast<int>(most_significant_digits));
    return parse_scientific({text, static_cast<std::size_t>(end.ptr - text)}).exponent;
}

}  // namespace fluxcal
