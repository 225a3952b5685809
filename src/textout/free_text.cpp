// SPDX-License-Identifier: BSD-3-Clause
#include "textout/free_text.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "files/binary32.h"
#include "files/character_words.h"
#include "textout/digit_tables.h"
#include "textout/nine_digits.h"
#include "textout/shortest_digits.h"

namespace fluxcal {

namespace {

// Plain notation covers the decimal exponents from -6 to 6; beyond, the exponent is shown.
constexpr int smallest_plain_exponent = -6;
constexpr int largest_plain_exponent = 6;

std::size_t put(char* out, std::size_t at, std::string_view text) {
    std::memcpy(out + at, text.data(), text.size());
    return at + text.size();
}

// The texts below are written in fixed blocks of characters and may reach past the end of the
// text they return, never past free_text_room. The nine characters of the decimal's number (its
// digits, then '0') are made in registers and stored once, where the text's digits go. The
// writers are inlined into both paths of format_free_real, so that the common one makes no call
// and keeps the decimal in registers.

// The decimal chosen for a magnitude: the characters of its number, how many of them are
// significant, and the exponent of the first.
struct PlacedDecimal {
    NineDigits digits;
    int count;
    int exponent;
};

void put_nine_digits(char* at, const NineDigits& digits) {
    at[0] = digits.first;
    store_eight_characters(at + 1, digits.rest);
}

// 0.000ddd for exponents below zero: the first digit stands -k places after the point.
[[gnu::always_inline]] inline std::size_t put_fraction_only(char* out, std::size_t at,
                                                            const PlacedDecimal& d) {
    std::memcpy(out + at, "0.000000", 8);
    const std::size_t first = at + 1 + static_cast<std::size_t>(-d.exponent);
    put_nine_digits(out + first, d.digits);
    return first + static_cast<std::size_t>(d.count);
}

// The digits with the point moved in after the first k + 1 of them: the characters from there
// on are the word's bytes from k on, shifted down and stored one place further. An integral
// value keeps its trailing point and has nothing after it; the zeros it needs before its point
// (k + 1 is at most 7) are among the nine characters.
[[gnu::always_inline]] inline std::size_t put_plain(char* out, std::size_t at,
                                                    const PlacedDecimal& d) {
    char* text = out + at;
    put_nine_digits(text, d.digits);
    const int whole = d.exponent + 1;
    const std::uint64_t after_point = d.digits.rest >> (8 * d.exponent);
    text[whole] = '.';
    store_eight_characters(text + whole + 1, after_point);
    const int length = d.count > whole ? d.count + 1 : whole + 1;
    return at + static_cast<std::size_t>(length);
}

// The decimal exponents of finite non-zero binary32 values, -45 to 38, have one or two digits.
constexpr int smallest_exponent_shown = -45;
constexpr int largest_exponent_shown = 38;

// Entry e + 45: "E+e" or "E-e", the exponent without leading zeros, in four characters (the
// fourth is '\0' after a single digit).
constexpr std::array<std::array<char, 4>, largest_exponent_shown - smallest_exponent_shown + 1>
    exponent_texts = [] {
        std::array<std::array<char, 4>, largest_exponent_shown - smallest_exponent_shown + 1>
            table{};
        for (int e = smallest_exponent_shown; e <= largest_exponent_shown; ++e) {
            std::array<char, 4>& text =
                table[static_cast<std::size_t>(e - smallest_exponent_shown)];
            const int magnitude = e < 0 ? -e : e;
            text = {'E', e < 0 ? '-' : '+', static_cast<char>('0' + magnitude / 10),
                    static_cast<char>('0' + magnitude % 10)};
            if (magnitude < 10) text = {'E', e < 0 ? '-' : '+', text[3], '\0'};
        }
        return table;
    }();
static_assert(exponent_texts[7 - smallest_exponent_shown] ==
              std::array<char, 4>{'E', '+', '7', '\0'});
static_assert(exponent_texts[0] == std::array<char, 4>{'E', '-', '4', '5'});

// d.dddE+k; a single digit keeps its point ("1.E+7").
[[gnu::always_inline]] inline std::size_t put_with_exponent(char* out, std::size_t at,
                                                            const PlacedDecimal& d) {
    out[at] = d.digits.first;
    out[at + 1] = '.';
    store_eight_characters(out + at + 2, d.digits.rest);
    at += static_cast<std::size_t>(d.count) + 1;
    std::memcpy(
        out + at,
        exponent_texts[static_cast<std::size_t>(d.exponent - smallest_exponent_shown)].data(), 4);
    const bool two_digits = d.exponent <= -10 || d.exponent >= 10;
    return at + (two_digits ? 4 : 3);
}

[[gnu::always_inline]] inline std::size_t put_decimal(char* out, std::size_t at,
                                                      shortest_search::DecimalValue decimal) {
    const NineDigits digits = nine_digits_of(static_cast<std::uint32_t>(decimal.m), decimal.length);
    const PlacedDecimal d{digits, shortest_search::significant_digit_count(digits),
                          decimal.k + decimal.length - 1};
    if (d.exponent < smallest_plain_exponent || d.exponent > largest_plain_exponent) {
        return put_with_exponent(out, at, d);
    }
    if (d.exponent < 0) return put_fraction_only(out, at, d);
    return put_plain(out, at, d);
}

// NaN whatever its sign and payload; the infinities carry their sign.
std::size_t put_not_finite(float value, char* out) {
    if (std::isnan(value)) return put(out, 0, "NaN");
    return put(out, 0, value > 0 ? "+Inf" : "-Inf");
}

// Every value the common path leaves: NaN, the infinities, zero, subnormals and powers of two.
[[gnu::cold, gnu::noinline]] std::size_t format_rare_real(float value, char* out) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t magnitude = bits & ~binary32_sign_bit;
    if (magnitude >= binary32_infinity_bits) return put_not_finite(value, out);
    out[0] = '-';
    const std::size_t at = bits >> 31;
    if (magnitude == 0) return put(out, at, "0.");
    return put_decimal(out, at, shortest_search::choose_decimal_of_bits(magnitude));
}

}  // namespace

// The most negative value is rendered from its magnitude as an unsigned number. Below 10^9 the
// digits come from the nine-digit writer; above, the one leading digit (at most 4) stands before
// nine more.
std::size_t format_free_integer(std::int32_t value, char* out) {
    std::size_t at = 0;
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        out[at++] = '-';
        magnitude = 0u - magnitude;
    }
    if (magnitude == 0) return put(out, at, "0");
    constexpr std::uint32_t nine_digit_limit = powers_of_ten_32[9];
    if (magnitude < nine_digit_limit) {
        const int length = decimal_length(magnitude);
        write_digits_left_aligned(magnitude, length, out + at);
        return at + static_cast<std::size_t>(length);
    }
    out[at++] = static_cast<char>('0' + magnitude / nine_digit_limit);
    write_digits_left_aligned(magnitude % nine_digit_limit, 9, out + at);
    return at + 9;
}

// A set sign bit shows as "-", negative zero included: the sign is written in any case and
// kept when the bit is set. The common path takes the normal values with a non-zero fraction,
// whose intervals are symmetric: their magnitudes, less the smallest of them, lie below a bound.
std::size_t format_free_real(float value, char* out) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t magnitude = bits & ~binary32_sign_bit;
    constexpr std::uint32_t smallest_common = binary32_hidden_bit + 1;
    constexpr std::uint32_t largest_common = binary32_infinity_bits - 1;
    const std::uint32_t fraction = bits & binary32_fraction_mask;
    if (magnitude - smallest_common > largest_common - smallest_common || fraction == 0)
        [[unlikely]]
        return format_rare_real(value, out);
    out[0] = '-';
    const std::size_t at = bits >> 31;
    const int biased = static_cast<int>(magnitude >> binary32_fraction_bits);
    return put_decimal(
        out, at, shortest_search::choose_decimal_symmetric(fraction | binary32_hidden_bit, biased));
}

}  // namespace fluxcal
