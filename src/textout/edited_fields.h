// SPDX-License-Identifier: BSD-3-Clause
// The fields of edited output: each renders one item into the text its layout code gives it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fluxcal {

// Iw or Iw.m: right-justified in w characters, w asterisks when it does not fit; w of 0 gives
// exactly the room needed. minimum_digits is m when written.
std::string render_integer_field(std::int32_t value, std::int64_t width,
                                 std::optional<std::int64_t> minimum_digits);

// Aw, or A alone without a width: the item's characters, right-justified or cut to w.
std::string render_text_field(std::string_view item, std::optional<std::int64_t> width);

// Ew.d: the digits after "0." and a two-digit exponent, rounded exactly, ties to even.
std::string render_exponent_field(float value, std::int64_t width, std::int64_t digits);

// Fw.d: d digits after the point, rounded exactly, ties to even.
std::string render_fixed_field(float value, std::int64_t width, std::int64_t digits);

}  // namespace fluxcal
