// A plain decimal (an optional sign, then digits with at most one point) located and valued in
// one pass, and its conversion when exact binary64 arithmetic settles it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "textin/exact_powers_of_ten.h"

namespace fluxcal {

// Up to this many digits the integer they form is exact in 64 bits (10^19 - 1 < 2^64).
inline constexpr std::int64_t exact_digit_count = 19;

struct PlainDecimal {
    const char* end = nullptr;  // the first character after the plain decimal
    std::uint64_t digits = 0;   // all digits, point left out; wrapped once there are too many
    std::int64_t digit_count = 0;
    std::int64_t scale = 0;  // minus the number of digits after the point
    bool negative = false;
};

// Folds the run of digits starting at p into value and returns the first character after it.
// Past 19 digits the value wraps, which the caller sees from the run's length. The value is
// kept in a local while the run lasts: a store through the reference might alias the text.
inline const char* take_digit_run(const char* p, const char* end, std::uint64_t& value) {
    std::uint64_t folded = value;
    for (; p != end; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
        if (digit > 9) break;
        folded = folded * 10 + digit;
    }
    value = folded;
    return p;
}

// Stops at the first character that cannot continue a plain decimal: a second point, a second
// sign, an exponent letter or anything else; what it stopped at is for the caller to judge.
inline PlainDecimal scan_plain_decimal(const char* p, const char* end) {
    PlainDecimal out;
    if (p != end && (*p == '+' || *p == '-')) {
        out.negative = *p == '-';
        ++p;
    }
    const char* const whole = p;
    p = take_digit_run(p, end, out.digits);
    out.digit_count = p - whole;
    if (p != end && *p == '.') {
        const char* const fraction = ++p;
        p = take_digit_run(p, end, out.digits);
        out.scale = -(p - fraction);
        out.digit_count -= out.scale;
    }
    out.end = p;
    return out;
}

// The digits (below 2^53) and the power of ten (at most 10^22) are exact in binary64, so one
// correctly rounded operation gives the binary64 nearest the value. Rounding that to binary32
// gives the nearest binary32 unless it lies exactly on a binary32 midpoint: a midpoint strictly
// between the value and its binary64 rounding would be a nearer binary64 number. Such a result,
// and any decimal beyond exact reach, is refused (false) and left to the general conversion. The
// results lie between 10^-22 and 2^53 x 10^22, all normal binary32 values, where the midpoint
// test on the low binary64 bits holds. No digit gives zero with the text's sign.
inline bool exact_decimal_to_binary32(const PlainDecimal& decimal, std::int64_t exponent,
                                      float& result) {
    const std::int64_t scale = decimal.scale + exponent;
    if (decimal.digit_count > exact_digit_count || decimal.digits >= exact_integer_limit ||
        scale < -largest_exact_power_of_ten || scale > largest_exact_power_of_ten) {
        return false;
    }
    const double whole = static_cast<double>(decimal.digits);
    const double power = exact_powers_of_ten[static_cast<std::size_t>(scale < 0 ? -scale : scale)];
    const double value = scale < 0 ? whole / power : whole * power;
    if ((std::bit_cast<std::uint64_t>(value) & below_binary32_mask) == binary32_half_pattern) {
        return false;
    }
    const float rounded = static_cast<float>(value);
    result = decimal.negative ? -rounded : rounded;
    return true;
}

}  // namespace fluxcal
