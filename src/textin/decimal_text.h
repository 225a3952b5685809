// The pieces of a real's text as the reader hands it over, located without copying.
#pragma once

#include <cstdint>
#include <string_view>

namespace fluxcal {

// Exponents of this magnitude or more all count as this magnitude.
inline constexpr std::int64_t exponent_clamp = 1000000;

struct DecimalText {
    bool negative = false;
    std::string_view mantissa;  // digits with at most one point, possibly no digit
    std::int64_t exponent = 0;  // clamped to [-exponent_clamp, exponent_clamp]
};

// Splits a text of the form: optional sign, mantissa, optionally "e", a sign and digits.
DecimalText split_decimal_text(std::string_view text);

}  // namespace fluxcal
