// SPDX-License-Identifier: BSD-3-Clause
// The text of a real number, located and valued in one pass: the one parser of the real-number
// grammar, shared by the reader's scan and by the conversion.
//
// The grammar: an optional sign, digits with at most one point among them (possibly no digit),
// then optionally an exponent: "E", "e", "D" or "d" with an optional sign, or a sign alone, then
// one or more digits. An exponent is only taken after a sign, a digit or a point. The scan stops
// at the first byte that cannot continue the text; an exponent opener without a digit after it
// is left unread, so that what the scan stopped at is always the first byte outside the text.
#pragma once

#include <cstdint>

#include "textin/char_class.h"

namespace fluxcal {

// Exponents of this magnitude or more all count as this magnitude.
inline constexpr std::int64_t exponent_clamp = 1000000;

// Up to this many digits the integer they form is exact in 64 bits (10^19 - 1 < 2^64); below
// this bound a significand has fewer digits, so one more still fits.
inline constexpr int kept_digit_limit = 19;
inline constexpr std::uint64_t full_significand = 1000000000000000000u;  // 10^18

struct RealText {
    const char* end = nullptr;           // the first byte after the text
    const char* mantissa = nullptr;      // the mantissa's first digit or point
    const char* mantissa_end = nullptr;  // the byte after its last digit or point
    // The leading digits, as many as the significand holds: all of them, or the first 19
    // significant ones. 0 exactly when every mantissa digit is 0.
    std::uint64_t significand = 0;
    std::int64_t power = 0;        // the value is significand x 10^power, apart from dropped digits
    bool dropped_nonzero = false;  // a nonzero digit beyond the significand's
    bool negative = false;
};

namespace detail {

constexpr bool is_decimal_digit(char c) {
    return static_cast<unsigned char>(c) - unsigned{'0'} < 10;
}
constexpr bool is_sign_char(char c) {
    return c == '+' || c == '-';
}
constexpr bool opens_exponent(char c) {
    return c == 'e' || c == 'E' || c == 'd' || c == 'D';
}

inline bool may_open_exponent(char c) {
    return (detail::role_table[static_cast<unsigned char>(c)] &
            (role_sign | role_exponent_letter)) != 0;
}

// The significand being folded, its power of ten and whether a nonzero digit was dropped:
// locals of the scan, so that they stay in registers.
struct DigitFold {
    std::uint64_t significand = 0;
    std::int64_t power = 0;
    bool dropped_nonzero = false;
};

// Digits past the significand's room, which the quick runs leave. Each is folded while the
// significand has fewer than 19 significant digits (and, in the fraction, lowers the power);
// after that it is only noted (and, before the point, raises the power).
template <bool in_fraction>
[[gnu::noinline]] const char* take_further_digits(const char* p, const char* end, DigitFold& fold) {
    std::uint64_t significand = fold.significand;
    const char* const run = p;
    for (; p != end && is_decimal_digit(*p) && significand < full_significand; ++p)
        significand = significand * 10 + static_cast<unsigned>(*p - '0');
    if constexpr (in_fraction) fold.power -= p - run;
    const char* const dropped = p;
    bool nonzero = false;
    for (; p != end && is_decimal_digit(*p); ++p)
        nonzero |= *p != '0';
    if constexpr (!in_fraction) fold.power += p - dropped;
    fold.significand = significand;
    fold.dropped_nonzero |= nonzero;
    return p;
}

// Folds the digits from p on into the significand up to limit, where the digits folded so far
// (leading zeros included) fill the room it has; a run that goes on past it goes on in
// take_further_digits. Each fraction digit lowers the power. Returns the byte after the run.
template <bool in_fraction>
[[gnu::always_inline]] inline const char* take_digits(const char* p, const char* end,
                                                      const char* limit, DigitFold& fold) {
    std::uint64_t significand = fold.significand;
    const char* const run = p;
    for (;; ++p) {
        if (p == limit) [[unlikely]] {
            if (p == end || !is_decimal_digit(*p)) break;
            fold.significand = significand;
            if constexpr (in_fraction) fold.power -= p - run;
            DigitFold further = fold;
            p = take_further_digits<in_fraction>(p, end, further);
            fold = further;
            return p;
        }
        const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
        if (digit > 9) break;
        significand = significand * 10 + digit;
    }
    fold.significand = significand;
    if constexpr (in_fraction) fold.power -= p - run;
    return p;
}

// The exponent at p, if one stands there with a digit; adds its clamped value to the power and
// returns the byte after it, or returns p unchanged.
inline const char* take_exponent(const char* p, const char* end, std::int64_t& power) {
    const char* at = p;
    bool negative = false;
    if (at != end && opens_exponent(*at)) ++at;
    if (at != end && is_sign_char(*at)) negative = *at++ == '-';
    if (at == p || at == end || !is_decimal_digit(*at)) return p;
    std::int64_t magnitude = 0;
    for (; at != end && is_decimal_digit(*at); ++at) {
        if (magnitude < exponent_clamp) magnitude = magnitude * 10 + (*at - '0');
    }
    if (magnitude > exponent_clamp) magnitude = exponent_clamp;
    power += negative ? -magnitude : magnitude;
    return at;
}

}  // namespace detail

// Scans the text that starts at p and reads no byte at or past end.
[[gnu::always_inline]] inline RealText scan_real_text(const char* p, const char* end) {
    const char* const start = p;
    bool negative = false;
    if (p != end && detail::is_sign_char(*p)) negative = *p++ == '-';
    const char* const mantissa = p;
    detail::DigitFold fold;
    // The quick runs stop where the 19 digits the significand can hold end, a point between
    // them; what lies beyond goes on in take_further_digits.
    const char* const limit = end - mantissa > kept_digit_limit ? mantissa + kept_digit_limit : end;
    p = detail::take_digits<false>(p, end, limit, fold);
    if (p != end && *p == '.') {
        ++p;
        const char* const fraction_limit = limit == end ? end : limit + (limit < p ? p - limit : 1);
        p = detail::take_digits<true>(p, end, fraction_limit, fold);
    }
    const char* const mantissa_end = p;
    // One look at the byte after the mantissa settles most texts, which have no exponent.
    if (p != start && p != end && detail::may_open_exponent(*p))
        p = detail::take_exponent(p, end, fold.power);
    return RealText{
        p, mantissa, mantissa_end, fold.significand, fold.power, fold.dropped_nonzero, negative};
}

}  // namespace fluxcal
