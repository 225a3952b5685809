// The shortest decimal digit string that reads back to a given single-precision value.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "files/binary32.h"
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
// power of ten's significand, h the shift, vb, vbl and vbr the scaled value and ends, rounded to
// odd; s, sp and tp the candidates. One departure: of two candidates equally near, the larger is
// taken where the paper takes the even one.
namespace shortest_search {

__extension__ typedef unsigned __int128 uint128;

// floor(g * cp / 2^96), its lowest bit set when anything was dropped (rounding to odd), so that
// an even result is exact and compares exactly against multiples of two. Only the high word is
// looked at: a rounded-up power carries an excess below 2^64 in the product, which never shows
// there, and with an exact power a non-zero dropped part always reaches the high word for the
// significands of binary32 values (the exhaustive test goes through every one of them).
inline std::uint64_t scale_round_to_odd(std::uint64_t g, std::uint64_t cp) {
    const auto high = static_cast<std::uint64_t>((static_cast<uint128>(g) * cp) >> 64);
    return (high >> 32) | ((high & 0xFFFFFFFFu) != 0 ? 1u : 0u);
}

// A decimal m * 10^k chosen from the interval.
struct DecimalValue {
    std::uint64_t m;
    int k;
};

// The interval [vbl, vbr] and v itself (vb), in quarters of 10^k, rounded to odd; cb is 4c and
// cbl the lower end in the same units. The interval is at least 10^k wide and narrower than
// 10^(k+1), so it holds at most one multiple of 10^(k+1) and always the multiple of 10^k nearest
// v on one side or the other. v / 10^k is below 1.7 * 10^8, so m stays below 10^9.
inline DecimalValue choose_decimal(std::uint32_t c, std::uint64_t cbl, const DecimalScale& scale) {
    const std::uint64_t cb = std::uint64_t{c} << 2;
    const std::uint64_t vbl = scale_round_to_odd(scale.g, cbl << scale.h);
    const std::uint64_t vb = scale_round_to_odd(scale.g, cb << scale.h);
    const std::uint64_t vbr = scale_round_to_odd(scale.g, (cb + 2) << scale.h);
    const std::uint64_t out = c & 1;  // an odd significand leaves both ends out

    // The one multiple of 10^(k+1) in the interval, when there is one, has the fewest digits.
    const std::uint64_t s = vb >> 2;
    const std::uint64_t sp = s / 10 * 10;
    const std::uint64_t tp = sp + 10;
    const bool sp_in = vbl + out <= sp << 2;
    const bool tp_in = (tp << 2) + out <= vbr;
    if (sp_in || tp_in) return {sp_in ? sp : tp, scale.k};

    // Else s or t = s + 1, whichever is in; both in: the nearer one, and vb equals the midpoint
    // 4s + 2 only when v lies exactly halfway, which goes to t.
    const std::uint64_t t = s + 1;
    const bool s_in = vbl + out <= s << 2;
    const bool t_in = (t << 2) + out <= vbr;
    if (s_in != t_in) return {s_in ? s : t, scale.k};
    return {vb < (s << 2) + 2 ? s : t, scale.k};
}

// A power of two with a biased exponent of 2 or more has a gap below it half the gap above, so
// its interval is three quarters as wide and reaches less far down.
[[gnu::cold]] inline DecimalValue choose_decimal_irregular(int biased) {
    const int q = biased - binary32_exponent_offset;
    const DecimalScale scale = decimal_scale(q, floor_log10_three_quarters_pow2(q));
    return choose_decimal(binary32_hidden_bit, (std::uint64_t{binary32_hidden_bit} << 2) - 1,
                          scale);
}

// The value as c * 2^q, c carrying the hidden bit of a normal value, and its decimal choice;
// bits are those of a finite positive value.
inline DecimalValue choose_decimal_of_bits(std::uint32_t bits) {
    const std::uint32_t fraction = bits & binary32_fraction_mask;
    const int biased = static_cast<int>(bits >> binary32_fraction_bits);
    if (fraction == 0 && biased > 1) return choose_decimal_irregular(biased);
    // A subnormal has no hidden bit and the scale of entry 0, which is that of biased exponent 1.
    const std::uint32_t c = fraction | (biased != 0 ? binary32_hidden_bit : 0);
    return choose_decimal(c, (std::uint64_t{c} << 2) - 2,
                          regular_scales[static_cast<std::size_t>(biased)]);
}

inline DecimalValue choose_decimal(float magnitude) {
    return choose_decimal_of_bits(std::bit_cast<std::uint32_t>(magnitude));
}

// The count of significant digits among nine characters whose first is not '0': the digits of
// a number, then '0' up to nine. Counting the zero characters down from the ninth finds the
// padding and the number's trailing zeros together, so the count comes out of one step.
inline int significant_digit_count(const NineDigits& digits) {
    const auto zero_bits =
        static_cast<unsigned>(std::countl_zero(digits.rest ^ eight_zero_characters));
    return 9 - static_cast<int>(zero_bits / 8);
}

// m is not zero and below 10^9; its digits are written first digit first with '0' behind them.
inline ShortestDigits digits_of(DecimalValue decimal) {
    const auto m = static_cast<std::uint32_t>(decimal.m);
    const int length = decimal_length(m);
    ShortestDigits result;
    const NineDigits digits = nine_digits_of(m, length);
    result.digits[0] = digits.first;
    std::memcpy(result.digits + 1, &digits.rest, 8);
    std::memcpy(result.digits + 9, "0000000", 7);
    result.count = significant_digit_count(digits);
    result.exponent = decimal.k + length - 1;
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
