// SPDX-License-Identifier: BSD-3-Clause
// Exact decimal rounding of single-precision magnitudes: the digit source of the edited fields.
#pragma once

#include <cstdint>
#include <string>

namespace fluxcal {

// The magnitude rounded to a number of significant digits, to nearest, ties to the even digit;
// exponent is that of the first digit of the rounded value (a carry past it counts).
struct ScientificDigits {
    std::string digits;
    int exponent;
};

// The magnitude rounded at a place after the point: the integer part without leading zeros
// ("0" when it is zero) and exactly that many fraction digits.
struct FixedDigits {
    std::string whole;
    std::string fraction;
};

// For finite magnitudes above zero, and a count of one or more.
ScientificDigits round_to_significant(float magnitude, std::int64_t count);

// For finite magnitudes of zero or more, and zero or more places.
FixedDigits round_to_places(float magnitude, std::int64_t places);

// The k with 10^k at most the exact magnitude and the magnitude below 10^(k+1).
int exact_decimal_exponent(float magnitude);

}  // namespace fluxcal
