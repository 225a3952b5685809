// SPDX-License-Identifier: BSD-3-Clause
#include "textin/decimal_to_binary32.h"

#include <fast_float/fast_float.h>

#include <cstdio>

#include "files/binary32.h"

namespace fluxcal {

namespace {

using binary32_format = fast_float::binary_format<float>;

float with_sign(std::uint32_t magnitude_bits, bool negative) {
    return std::bit_cast<float>(magnitude_bits | (negative ? binary32_sign_bit : 0u));
}

// A rounded significand and biased exponent as the approximation gives them: the binary32's
// bits apart from its sign.
std::uint32_t magnitude_bits(const fast_float::adjusted_mantissa& rounded) {
    return static_cast<std::uint32_t>(rounded.power2) << binary32_format::mantissa_explicit_bits() |
           static_cast<std::uint32_t>(rounded.mantissa);
}

// The digits from the first nonzero one (there is one) on, cut to the count that can decide the
// rounding; a nonzero digit beyond the cut is kept as one final 1, which falls on the same side of
// every midpoint as the tail.
std::size_t copy_deciding_digits(const RealText& text, char* out) {
    std::size_t count = 0;
    const char* at = text.mantissa;
    while (*at == '0' || *at == '.')
        ++at;
    for (; at != text.mantissa_end && count < significant_digits_kept; ++at) {
        if (*at != '.') out[count++] = *at;
    }
    for (; at != text.mantissa_end; ++at) {
        if (*at != '.' && *at != '0') {
            out[count++] = '1';
            break;
        }
    }
    return count;
}

std::int64_t decimal_digit_count(std::uint64_t value) {
    std::int64_t count = 0;
    for (; value != 0; value /= 10)
        ++count;
    return count;
}

// Values the approximation cannot settle lie within its error of a midpoint: an equivalent
// short text 0.d1d2...e<power> goes to the exact digit comparison, which reads every digit it
// is given. The power is that of the value's first significant digit, so the checks before it
// keep the text's exponent small.
[[gnu::noinline]] float convert_by_digits(const RealText& text) {
    const std::int64_t power = text.power + decimal_digit_count(text.significand);
    if (power > largest_finite_decimal_power) {
        return with_sign(binary32_infinity_bits, text.negative);
    }
    if (power < smallest_nonzero_decimal_power) return with_sign(0, text.negative);
    constexpr std::size_t room = significant_digits_kept + 16;
    char equivalent[room] = {'0', '.'};
    std::size_t length = 2 + copy_deciding_digits(text, equivalent + 2);
    length += static_cast<std::size_t>(
        std::snprintf(equivalent + length, room - length, "e%d", static_cast<int>(power)));
    float value = 0;
    fast_float::from_chars(equivalent, equivalent + length, value);
    return with_sign(std::bit_cast<std::uint32_t>(value), text.negative);
}

}  // namespace

// The approximation rounds the kept digits; when digits were dropped, the value lies between
// the kept digits and one more in their last place, and only a rounding that both ends agree
// on is taken. A negative power2 marks a result the approximation could not settle.
float detail::inexact_binary32(const RealText& text) {
    if (text.significand == 0) return with_sign(0, text.negative);
    fast_float::adjusted_mantissa rounded =
        fast_float::compute_float<binary32_format>(text.power, text.significand);
    if (text.dropped_nonzero && rounded.power2 >= 0 &&
        rounded != fast_float::compute_float<binary32_format>(text.power, text.significand + 1)) {
        return convert_by_digits(text);
    }
    if (rounded.power2 < 0) return convert_by_digits(text);
    return with_sign(magnitude_bits(rounded), text.negative);
}

float decimal_to_binary32(std::string_view text) {
    return binary32_of(scan_real_text(text.data(), text.data() + text.size()));
}

}  // namespace fluxcal
