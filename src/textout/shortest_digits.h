// The shortest decimal digit string that reads back to a given single-precision value.
#pragma once

#include <cstdint>
#include <string_view>

namespace fluxcal {

// The digits d1 d2 ... dn (d1 and dn never '0') of the value d1.d2...dn times 10^exponent.
struct ShortestDigits {
    char digits[9];
    int count;
    int exponent;

    std::string_view text() const { return {digits, static_cast<std::size_t>(count)}; }
};

// The fewest significant digits whose decimal value lies in the rounding interval of the value
// (ends included only for an even significand); of those, the one nearest the value, the larger
// one on an exact tie. The value must be finite, non-zero and positive.
ShortestDigits shortest_digits(float magnitude);

}  // namespace fluxcal
