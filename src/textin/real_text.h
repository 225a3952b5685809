// The text of a real number, located and valued in one pass: the one parser of the real-number
// grammar, shared by the reader's scan and by the conversion.
//
// The grammar: an optional sign, digits with at most one point among them (possibly no digit),
// then optionally an exponent: "E", "e", "D" or "d" with an optional sign, or a sign alone, then
// one or more digits. An exponent is only taken after a sign, a digit or a point. The scan stops
// at the first byte that cannot continue the text; an exponent opener without a digit after it
// is left unread, so that what the scan stopped at is always the first byte outside the text.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace fluxcal {

// Exponents of this magnitude or more all count as this magnitude.
inline constexpr std::int64_t exponent_clamp = 1000000;

// Up to this many significant digits the integer they form is exact in 64 bits
// (10^19 - 1 < 2^64), and one more still fits.
inline constexpr int kept_digit_limit = 19;

struct RealText {
    const char* end = nullptr;           // the first byte after the text
    const char* mantissa = nullptr;      // the mantissa's first digit or point
    const char* mantissa_end = nullptr;  // the byte after its last digit or point
    std::uint64_t significand = 0;       // the first kept_digits significant digits
    std::int64_t power = 0;        // the value is significand x 10^power, apart from dropped digits
    int kept_digits = 0;           // 0 exactly when every mantissa digit is 0
    bool dropped_nonzero = false;  // a nonzero digit beyond the kept ones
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

// Eight bytes at p read as one little-endian word, whatever the machine's byte order.
inline std::uint64_t load_eight(const char* p) {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, p, 8);
    } else {
        for (int i = 7; i >= 0; --i)
            word = word << 8 | static_cast<unsigned char>(p[i]);
    }
    return word;
}

// Every byte of the word is '0' to '9' (0x30 to 0x39): no byte is below 0x30 (subtracting 0x30
// from each would borrow and set its top bit) and none is above 0x39 (adding 0x46 would carry
// into its top bit). Neither term can carry across bytes when every byte is a digit, and any
// byte that is no digit sets a top bit in one of the two terms.
constexpr bool all_eight_digits(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    return (((word + 0x46 * ones) | (word - 0x30 * ones)) & (0x80 * ones)) == 0;
}

// The eight digits of the word (first digit in the low byte) as a number: pairs, then fours,
// then the eight, each step multiplying the higher-order half by its weight.
constexpr std::uint32_t eight_digit_value(std::uint64_t word) {
    word -= 0x3030303030303030u;
    word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFu;    // 2-digit pairs
    word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFu;  // 4-digit groups
    return static_cast<std::uint32_t>((word * 10000 + (word >> 32)) & 0xFFFFFFFFu);
}
static_assert(eight_digit_value(0x3837363534333231u) == 12345678u);
static_assert(eight_digit_value(0x3939393939393939u) == 99999999u);
static_assert(all_eight_digits(0x3930303030303030u) && !all_eight_digits(0x3A30303030303030u) &&
              !all_eight_digits(0x2F30303030303030u));

// Takes the digits from p on. While fewer than kept_digit_limit are kept, each digit is folded
// into the significand (and, in the fraction, lowers the power); digits after that are only
// noted (and, before the point, raise the power). The caller has passed any leading zeros, so
// every digit taken here is significant. Long runs of fraction digits go eight at a time.
template <bool in_fraction>
[[gnu::always_inline]] inline const char* take_significant_digits(const char* p, const char* end,
                                                                  RealText& text) {
    std::uint64_t significand = text.significand;
    int kept = text.kept_digits;
    const char* const run = p;
    if constexpr (in_fraction) {
        while (kept + 8 <= kept_digit_limit && end - p >= 8) {
            const std::uint64_t word = load_eight(p);
            if (!all_eight_digits(word)) break;
            significand = significand * 100000000u + eight_digit_value(word);
            kept += 8;
            p += 8;
        }
    }
    const std::ptrdiff_t room = kept_digit_limit - kept;
    const char* const limit = end - p > room ? p + room : end;
    const char* const singles = p;
    for (; p != limit && is_decimal_digit(*p); ++p)
        significand = significand * 10 + static_cast<unsigned>(*p - '0');
    kept += static_cast<int>(p - singles);
    if constexpr (in_fraction) text.power -= p - run;
    text.significand = significand;
    text.kept_digits = kept;
    if (p == end || !is_decimal_digit(*p)) return p;
    const char* const dropped = p;
    bool nonzero = false;
    for (; p != end && is_decimal_digit(*p); ++p)
        nonzero |= *p != '0';
    if constexpr (!in_fraction) text.power += p - dropped;
    text.dropped_nonzero |= nonzero;
    return p;
}

inline const char* skip_zeros(const char* p, const char* end) {
    while (p != end && *p == '0')
        ++p;
    return p;
}

// The exponent at p, if one stands there with a digit; adds its clamped value to the power and
// returns the byte after it, or returns p unchanged.
inline const char* take_exponent(const char* p, const char* end, RealText& text) {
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
    text.power += negative ? -magnitude : magnitude;
    return at;
}

}  // namespace detail

// Scans the text that starts at p and reads no byte at or past end.
inline RealText scan_real_text(const char* p, const char* end) {
    RealText text;
    const char* const start = p;
    if (p != end && detail::is_sign_char(*p)) text.negative = *p++ == '-';
    text.mantissa = p;
    p = detail::take_significant_digits<false>(detail::skip_zeros(p, end), end, text);
    if (p != end && *p == '.') {
        ++p;
        if (text.kept_digits == 0) {
            const char* const zeros = p;
            p = detail::skip_zeros(p, end);
            text.power -= p - zeros;
        }
        p = detail::take_significant_digits<true>(p, end, text);
    }
    text.mantissa_end = p;
    if (p != start) p = detail::take_exponent(p, end, text);
    text.end = p;
    return text;
}

}  // namespace fluxcal
