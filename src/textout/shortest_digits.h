// SPDX-License-Identifier: BSD-3-Clause
// The shortest decimal digit string that reads back to a given single-precision value.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "files/binary32.h"
#include "files/character_words.h"
#include "textout/binary_scale_table.h"
#include "textout/nine_digits.h"

namespace fluxcal {

// The digits d1 d2 ... dn (d1 and dn never '0') of the value d1.d2...dn times 10^exponent. The
// characters after the n digits all read '0', so that a writer may copy a fixed number of them.
struct ShortestDigits {
    static constexpr int room = 16;

    char digits[room];
    int count;
    int exponent;

    std::string_view text() const { return {digits, static_cast<std::size_t>(count)}; }
};

// The search runs on every real a free-format line writes, so it lives here to be inlined.
//
// The method is Schubfach, with its proofs in R. Giulietti, "The Schubfach way to render doubles"
// (2020, revised 2021); the exhaustive test checks it on every binary32 value. Its names are kept:
// c * 2^q is the value, cb, cbl and cbr the significand and the interval's ends in quarters, g the
// power of ten's significand, h the shift, vb, vbl and vbr the scaled value and ends; s, sp and tp
// the candidates. Two departures: of two candidates equally near, the larger is taken where the
// paper takes the even one; and the scaled values are kept with 32 bits below their point instead
// of rounded to odd, which compares the same (see margin).
namespace shortest_search {

// Only the high word of the scaled value is looked at: a rounded-up power carries an excess below
// 2^64 in the product, which never shows there, and with an exact power a non-zero dropped part
// always reaches the high word for the significands of binary32 values (the exhaustive test goes
// through every one of them).
//
// The paper compares an even number of quarters e with a scaled value x rounded to odd: rounded
// to odd, x is x itself when whole, else an odd number next to x; so e >= it exactly when e >= x,
// and e > it exactly when e > x, and the same below. With x held as X = x * 2^32, e lies above
// the lower end X when e * 2^32 - (X + out) is not negative, and below the upper end X when
// (X - out) - e * 2^32 is not negative, out being 1 when an odd significand leaves the ends out.
// These margins are what the choice looks at: all the numbers lie below 2^62, so a margin is
// exact as a signed number and its sign bit tells the side. Several of them are combined by their
// sign bits, without a branch for each: which side a candidate falls on follows the value's last
// bits, which no branch predictor learns.
inline std::int64_t margin(std::uint64_t above, std::uint64_t below) {
    return static_cast<std::int64_t>(above - below);
}

// 1 for a negative margin, else 0.
inline std::uint64_t is_negative(std::int64_t margin) {
    return static_cast<std::uint64_t>(margin) >> 63;
}

// A decimal m * 10^k chosen from the interval, and the count of m's digits.
struct DecimalValue {
    std::uint64_t m;
    int k;
    int length;
};

// The interval [vbl, vbr] and v itself (vb), in quarters of 10^k with 32 bits below the point.
struct ScaledInterval {
    std::uint64_t vbl;
    std::uint64_t vb;
    std::uint64_t vbr;
};

// The interval is at least 10^k wide and narrower than 10^(k+1), so it holds at most one
// multiple of 10^(k+1) and always the multiple of 10^k nearest v on one side or the other.
// v / 10^k is below 1.7 * 10^8, so m stays below 10^9, and vb below 2^62. The decimal gets
// `length` for its count of digits; `out` is 1 when an odd significand leaves both ends out.
inline DecimalValue choose_in(const ScaledInterval& x, std::uint64_t out, int k, int length) {
    const std::uint64_t lower = x.vbl + out;  // the least X a candidate may stand at
    const std::uint64_t upper = x.vbr - out;  // and the largest; vbr is never 0

    // The one multiple of 10^(k+1) in the interval, when there is one, has the fewest digits. The
    // two tests are made one: the branch then follows whether the value has few digits, which
    // stays the same over many values.
    const std::uint64_t s = x.vb >> 34;
    const std::uint64_t sp = s / 10 * 10;
    const std::uint64_t tp = sp + 10;
    const std::int64_t sp_margin = margin(sp << 34, lower);
    const std::int64_t tp_margin = margin(upper, tp << 34);
    if ((sp_margin & tp_margin) >= 0) return {sp_margin >= 0 ? sp : tp, k, length};

    // Else s or t = s + 1, whichever is in; both in: the nearer one, and v lies exactly halfway,
    // at 4s + 2 quarters, only when vb equals that, which goes to t.
    const std::uint64_t t = s + 1;
    const std::uint64_t s_in = 1 - is_negative(margin(s << 34, lower));
    const std::uint64_t t_out = is_negative(margin(upper, t << 34));
    const std::uint64_t s_nearer = is_negative(margin(x.vb, ((s << 2) + 2) << 32));
    return {t - (s_in & (t_out | s_nearer)), k, length};
}

// The search for c * 2^q with its lower end cbl in quarters (4c - 2, or 4c - 1 below a power of
// two), each end scaled on its own.
inline DecimalValue choose_decimal(std::uint32_t c, std::uint64_t cbl, const DecimalScale& scale,
                                   int length) {
    const std::uint64_t cb = std::uint64_t{c} << 2;
    const ScaledInterval x{scaled_quarters(scale.g, cbl << scale.h),
                           scaled_quarters(scale.g, cb << scale.h),
                           scaled_quarters(scale.g, (cb + 2) << scale.h)};
    return choose_in(x, c & 1, scale.k, length);
}

// The count of m's digits where nothing told it ahead.
inline DecimalValue with_counted_length(DecimalValue decimal) {
    decimal.length = decimal_length(static_cast<std::uint32_t>(decimal.m));
    return decimal;
}

// A power of two with a biased exponent of 2 or more has a gap below it half the gap above, so
// its interval is three quarters as wide and reaches less far down.
[[gnu::cold]] inline DecimalValue choose_decimal_irregular(int biased) {
    const int q = biased - binary32_exponent_offset;
    const DecimalScale scale = decimal_scale(q, floor_log10_three_quarters_pow2(q));
    return with_counted_length(choose_decimal(
        binary32_hidden_bit, (std::uint64_t{binary32_hidden_bit} << 2) - 1, scale, 0));
}

// A subnormal has no hidden bit and the scale of entry 0, which is that of biased exponent 1;
// its significand may have any number of digits.
[[gnu::cold]] inline DecimalValue choose_decimal_subnormal(std::uint32_t c) {
    return with_counted_length(
        choose_decimal(c, (std::uint64_t{c} << 2) - 2, regular_scales[0].scale, 0));
}

// A normal value c * 2^q with the hidden bit in c and a symmetric interval (biased exponent 1 to
// 254, fraction not zero, or biased exponent 1). Its digit count comes from the binade and the
// significand alone, ahead of the search, and is one more only when the choice rounds up to the
// next power of ten.
//
// The ends lie two quarters either side of v, and g * (2 << h) is the binade's half_interval:
// one product for v, and the ends by adding and subtracting, the same products exactly.
inline DecimalValue choose_decimal_symmetric(std::uint32_t c, int biased) {
    const BinadeScale& binade = regular_scales[static_cast<std::size_t>(biased)];
    const int length = binade.length + (c >= binade.longer_from ? 1 : 0);
    const uint128 value =
        static_cast<uint128>(binade.scale.g) * ((std::uint64_t{c} << 2) << binade.scale.h);
    const uint128 half_interval = binade.half_interval;
    const ScaledInterval x{static_cast<std::uint64_t>((value - half_interval) >> 64),
                           static_cast<std::uint64_t>(value >> 64),
                           static_cast<std::uint64_t>((value + half_interval) >> 64)};
    DecimalValue decimal = choose_in(x, c & 1, binade.scale.k, length);
    if (decimal.m >= powers_of_ten_32[static_cast<std::size_t>(length)]) [[unlikely]]
        ++decimal.length;
    return decimal;
}

// The value as c * 2^q, c carrying the hidden bit of a normal value, and its decimal choice;
// bits are those of a finite positive value.
inline DecimalValue choose_decimal_of_bits(std::uint32_t bits) {
    const std::uint32_t fraction = bits & binary32_fraction_mask;
    const int biased = static_cast<int>(bits >> binary32_fraction_bits);
    if (fraction == 0 && biased > 1) return choose_decimal_irregular(biased);
    if (biased == 0) return choose_decimal_subnormal(fraction);
    return choose_decimal_symmetric(fraction | binary32_hidden_bit, biased);
}

inline DecimalValue choose_decimal(float magnitude) {
    return choose_decimal_of_bits(std::bit_cast<std::uint32_t>(magnitude));
}

// The count of significant digits among nine characters whose first is not '0': the digits of
// a number, then '0' up to nine. The last character that is not '0' ends them: it is the highest
// non-zero byte of the eight after the first, xored with '0'. Doubled and with its lowest bit
// set, that word is never zero (a digit's byte xored with '0' is below 16, so no bit is lost),
// and its highest bit lies in byte i (bits 8i + 1 to 8i + 4) when character i + 2 is the last
// digit, in bit 0 when the first stands alone.
inline int significant_digit_count(const NineDigits& digits) {
    const std::uint64_t marks = ((digits.rest ^ eight_zero_characters) << 1) | 1;
    const int highest_bit = 63 - __builtin_clzll(marks);
    return (highest_bit + 15) >> 3;
}

// m is not zero and below 10^9; its digits are written first digit first with '0' behind them.
inline ShortestDigits digits_of(DecimalValue decimal) {
    const auto m = static_cast<std::uint32_t>(decimal.m);
    ShortestDigits result;
    const NineDigits digits = nine_digits_of(m, decimal.length);
    result.digits[0] = digits.first;
    store_eight_characters(result.digits + 1, digits.rest);
    std::memcpy(result.digits + 9, "0000000", 7);
    result.count = significant_digit_count(digits);
    result.exponent = decimal.k + decimal.length - 1;
    return result;
}

}  // namespace shortest_search

// The fewest significant digits whose decimal value lies in the rounding interval of the value
// (ends included only for an even significand); of those, the one nearest the value, the larger
// one on an exact tie. The value must be finite, non-zero and positive.
inline ShortestDigits shortest_digits(float magnitude) {
    return shortest_search::digits_of(shortest_search::choose_decimal(magnitude));
}

}  // namespace fluxcal
