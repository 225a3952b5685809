// SPDX-License-Identifier: BSD-3-Clause
#include "run/soft_extended.h"

#include <bit>
#include <climits>
#include <cstdint>

namespace fluxcal {

namespace {

using soft_extended_fast::leading_zeros;
using soft_extended_fast::QuotientRemainder;
using soft_extended_fast::Wide;

using soft_extended_fast::integer_bit;
using soft_extended_fast::sign_bit;

constexpr int exponent_bias = soft_extended_fast::bias;
constexpr int biased_max = soft_extended_fast::exponent_field;  // infinities and NaNs
constexpr int exponent_min = 1 - exponent_bias;                 // of the smallest normal value
constexpr int exponent_max = exponent_bias;                     // of the largest finite value
constexpr std::uint64_t quiet_bit = std::uint64_t{1} << 62;

enum class Kind { zero, finite, infinity, nan };

// A value taken apart. For a finite value the significand is normalized (integer bit set) and
// the value is significand * 2^(exponent - 63); subnormal inputs are normalized here, so the
// arithmetic below never sees them.
struct Parts {
    Kind kind;
    bool negative;
    int exponent;
    std::uint64_t significand;
};

Parts take_apart(SoftExtended x) {
    const bool negative = (x.sign_exponent() & sign_bit) != 0;
    const int biased = x.sign_exponent() & biased_max;
    const std::uint64_t significand = x.significand();
    if (biased == biased_max) {
        const bool infinite = significand == integer_bit;
        return {infinite ? Kind::infinity : Kind::nan, negative, 0, significand};
    }
    if (significand == 0) return {Kind::zero, negative, 0, 0};
    // A biased exponent of 0 stands for the exponent of the smallest normal value.
    const int exponent = (biased == 0 ? 1 : biased) - exponent_bias;
    const int shift = std::countl_zero(significand);
    return {Kind::finite, negative, exponent - shift, significand << shift};
}

constexpr std::uint16_t sign_of(bool negative) {
    return negative ? sign_bit : 0;
}

constexpr SoftExtended zero(bool negative) {
    return SoftExtended::from_bits(sign_of(negative), 0);
}

constexpr SoftExtended infinity(bool negative) {
    return SoftExtended::from_bits(sign_of(negative) | biased_max, integer_bit);
}

// What an invalid operation gives with the exception masked.
constexpr SoftExtended default_nan =
    SoftExtended::from_bits(sign_bit | biased_max, integer_bit | quiet_bit);

constexpr SoftExtended quieted(SoftExtended nan) {
    return SoftExtended::from_bits(nan.sign_exponent(), nan.significand() | quiet_bit);
}

bool is_nan(SoftExtended x) {
    return (x.sign_exponent() & biased_max) == biased_max && x.significand() != integer_bit;
}

// With a NaN among the operands: a quiet NaN is passed on before a signalling one; of two NaNs
// of the same kind, the one with the larger significand, and on a tie the positive one.
SoftExtended pass_on_nan(SoftExtended a, SoftExtended b) {
    if (!is_nan(b)) return quieted(a);
    if (!is_nan(a)) return quieted(b);
    const bool a_quiet = (a.significand() & quiet_bit) != 0;
    const bool b_quiet = (b.significand() & quiet_bit) != 0;
    if (a_quiet != b_quiet) return a_quiet ? a : b;
    if (a.significand() != b.significand())
        return quieted(b.significand() > a.significand() ? b : a);
    return quieted((a.sign_exponent() & sign_bit) == 0 ? a : b);
}

// A right shift that keeps the bits it drops as a set lowest bit ("jamming"). The rounding below
// only needs to know whether the dropped part was zero.
Wide shift_right_jamming(Wide m, int count) {
    if (count <= 0) return m;
    if (count >= 128) return m != 0 ? 1 : 0;
    const Wide dropped = m & ((Wide{1} << count) - 1);
    return (m >> count) | (dropped != 0 ? 1 : 0);
}

// The one rounding of every operation. m holds the exact result with its leading bit at bit 127
// (a set lowest bit may stand for further nonzero bits below it) and the value
// m * 2^(exponent - 127). Bits 127..64 are kept; bits 63..0 decide the rounding.
SoftExtended round_and_pack(bool negative, int exponent, Wide m) {
    if (exponent < exponent_min) {
        // Subnormal: the kept bits move down until the exponent is the smallest normal one.
        // The right shift is long only for a result far below the format's range.
        const long gap = static_cast<long>(exponent_min) - exponent;
        m = shift_right_jamming(m, gap > 128 ? 128 : static_cast<int>(gap));
        exponent = exponent_min;
    }
    auto kept = static_cast<std::uint64_t>(m >> 64);
    const auto rest = static_cast<std::uint64_t>(m);
    constexpr std::uint64_t half = std::uint64_t{1} << 63;
    if (rest > half || (rest == half && (kept & 1) != 0)) {
        ++kept;
        if (kept == 0) {  // 1.11...1 rounded up to 10.0
            kept = integer_bit;
            ++exponent;
        }
    }
    if (exponent > exponent_max) return infinity(negative);
    if (kept == 0) return zero(negative);
    // A subnormal result rounded up into the integer bit is the smallest normal value.
    const int biased = (kept & integer_bit) != 0 ? exponent + exponent_bias : 0;
    return SoftExtended::from_bits(sign_of(negative) | static_cast<std::uint16_t>(biased), kept);
}

// The sum of two finite nonzero values, with b's sign already applied. Each significand sits at
// bits 126..63, so that bit 127 takes the carry and 63 bits below keep the smaller operand's
// shifted-out bits exactly; anything further out is jammed into the lowest bit.
SoftExtended add_finite(Parts a, Parts b) {
    if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) {
        const Parts larger = b;
        b = a;
        a = larger;
    }
    const Wide ma = Wide{a.significand} << 63;
    const long distance = static_cast<long>(a.exponent) - b.exponent;
    const Wide mb = shift_right_jamming(Wide{b.significand} << 63,
                                        distance > 128 ? 128 : static_cast<int>(distance));
    // ma's low 63 bits are zero, so the jammed bit of mb stays a correct sticky bit in both the
    // sum and the difference.
    const Wide m = a.negative == b.negative ? ma + mb : ma - mb;
    if (m == 0) return zero(false);  // x - x is +0 when rounding to nearest
    const int shift = leading_zeros(m);
    return round_and_pack(a.negative, a.exponent + 1 - shift, m << shift);
}

// A binary64 estimate as an integer: 0 below 1, the largest value at 2^64 or above.
std::uint64_t estimate_to_integer(double estimate) {
    if (!(estimate >= 1.0)) return 0;
    if (estimate >= 0x1p64) return ~std::uint64_t{0};
    return static_cast<std::uint64_t>(estimate);
}

double wide_to_double(Wide value) {
    return static_cast<double>(static_cast<std::uint64_t>(value >> 64)) * 0x1p64 +
           static_cast<double>(static_cast<std::uint64_t>(value));
}

// floor(dividend * 2^64 / divisor) and its remainder, for a dividend below the divisor, which
// here may be as small as 0: the first estimate, within 3 * 2^-53 of a value below 2^64 (6144 at
// most), less a margin of 2^14 is below the quotient by less than 2^15; the quotient of what is
// left, below 2^15, is estimated to within far less than 1, taken 1 lower, and the last one or
// two steps are made by subtraction. Any rounding of the estimates stays inside these margins.
QuotientRemainder divide_wide(std::uint64_t dividend, std::uint64_t divisor) {
    const double d = static_cast<double>(divisor);
    std::uint64_t q = estimate_to_integer(static_cast<double>(dividend) / d * 0x1p64 - 0x1p14);
    Wide rest = (Wide{dividend} << 64) - Wide{q} * divisor;
    const std::uint64_t more = estimate_to_integer(wide_to_double(rest) / d - 1.0);
    q += more;
    rest -= Wide{more} * divisor;
    while (rest >= divisor) {
        rest -= divisor;
        ++q;
    }
    return {q, static_cast<std::uint64_t>(rest)};
}

}  // namespace

SoftExtended SoftExtended::add_general(SoftExtended x, SoftExtended y, bool negate_y) {
    if (is_nan(x) || is_nan(y)) return pass_on_nan(x, y);
    Parts a = take_apart(x);
    Parts b = take_apart(y);
    b.negative = b.negative != negate_y;
    if (a.kind == Kind::infinity || b.kind == Kind::infinity) {
        if (a.kind == Kind::infinity && b.kind == Kind::infinity && a.negative != b.negative)
            return default_nan;
        return infinity(a.kind == Kind::infinity ? a.negative : b.negative);
    }
    if (a.kind == Kind::zero && b.kind == Kind::zero) return zero(a.negative && b.negative);
    if (b.kind == Kind::zero) return x;
    if (a.kind == Kind::zero)
        return SoftExtended::from_bits((y.sign_exponent() & biased_max) | sign_of(b.negative),
                                       y.significand());
    return add_finite(a, b);
}

// A NaN, an infinity, a zero or a subnormal: the normal values take the constructor's own path.
SoftExtended SoftExtended::from_single_general(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const bool negative = (bits >> 31) != 0;
    const int biased = static_cast<int>((bits >> 23) & 0xFF);
    const std::uint64_t fraction = bits & 0x7FFFFF;
    if (biased == 0xFF) {
        // A signalling NaN is made quiet on the way in, as the x87 load does.
        return fraction == 0 ? infinity(negative)
                             : from_bits(sign_of(negative) | biased_max,
                                         integer_bit | quiet_bit | (fraction << 40));
    }
    if (biased == 0) {
        if (fraction == 0) return zero(negative);
        // fraction * 2^-149, normalized: far inside the extended normal range.
        const int shift = std::countl_zero(fraction);
        const int exponent = (63 - shift) - 149;
        return from_bits(sign_of(negative) | static_cast<std::uint16_t>(exponent + exponent_bias),
                         fraction << shift);
    }
    return from_bits(sign_of(negative) | static_cast<std::uint16_t>(biased - 127 + exponent_bias),
                     integer_bit | (fraction << 40));
}

SoftExtended SoftExtended::multiply_general(SoftExtended x, SoftExtended y) {
    if (is_nan(x) || is_nan(y)) return pass_on_nan(x, y);
    const Parts a = take_apart(x);
    const Parts b = take_apart(y);
    const bool negative = a.negative != b.negative;
    if (a.kind == Kind::infinity || b.kind == Kind::infinity) {
        if (a.kind == Kind::zero || b.kind == Kind::zero) return default_nan;
        return infinity(negative);
    }
    if (a.kind == Kind::zero || b.kind == Kind::zero) return zero(negative);
    // The exact product of two normalized significands lies in [2^126, 2^128).
    const Wide m = Wide{a.significand} * b.significand;
    const int shift = leading_zeros(m);
    return round_and_pack(negative, a.exponent + b.exponent + 1 - shift, m << shift);
}

SoftExtended SoftExtended::divide_general(SoftExtended x, SoftExtended y) {
    if (is_nan(x) || is_nan(y)) return pass_on_nan(x, y);
    const Parts a = take_apart(x);
    const Parts b = take_apart(y);
    const bool negative = a.negative != b.negative;
    if (a.kind == Kind::infinity)
        return b.kind == Kind::infinity ? default_nan : infinity(negative);
    if (b.kind == Kind::infinity) return zero(negative);
    if (b.kind == Kind::zero) return a.kind == Kind::zero ? default_nan : infinity(negative);
    if (a.kind == Kind::zero) return zero(negative);
    // The quotient of the significands lies in (1/2, 2). Its integer bit first, then 64
    // fraction bits by long division and 2 more by single steps: 66 or 67 bits, more than the
    // rounding needs, with any remainder jammed into the lowest bit.
    std::uint64_t dividend = a.significand;
    const bool integer = dividend >= b.significand;
    if (integer) dividend -= b.significand;
    auto [fraction, remainder] = divide_wide(dividend, b.significand);
    std::uint64_t more = 0;
    for (int step = 0; step < 2; ++step) {
        const bool carry = (remainder >> 63) != 0;
        remainder <<= 1;
        const bool bit = carry || remainder >= b.significand;
        if (bit) remainder -= b.significand;
        more = (more << 1) | (bit ? 1 : 0);
    }
    const Wide q =
        (Wide{integer ? 1u : 0u} << 66) | (Wide{fraction} << 2) | more | (remainder != 0 ? 1 : 0);
    // q is the quotient times 2^66.
    const int shift = leading_zeros(q);
    return round_and_pack(negative, a.exponent - b.exponent + 61 - shift, q << shift);
}

std::partial_ordering SoftExtended::compare_general(SoftExtended x, SoftExtended y) {
    if (is_nan(x) || is_nan(y)) return std::partial_ordering::unordered;
    const Parts a = take_apart(x);
    const Parts b = take_apart(y);
    if (a.kind == Kind::zero && b.kind == Kind::zero) return std::partial_ordering::equivalent;
    if (a.negative != b.negative)
        return a.negative ? std::partial_ordering::less : std::partial_ordering::greater;
    // Of two values of one sign, the larger magnitude has the larger exponent field, then the
    // larger significand; the encodings compare as magnitudes.
    const auto magnitude = [](SoftExtended v) {
        return (Wide{static_cast<std::uint16_t>(v.sign_exponent() & biased_max)} << 64) |
               v.significand();
    };
    const Wide ma = magnitude(x);
    const Wide mb = magnitude(y);
    if (ma == mb) return std::partial_ordering::equivalent;
    const bool a_larger = ma > mb;
    return a_larger != a.negative ? std::partial_ordering::greater : std::partial_ordering::less;
}

float round_to_single_general(SoftExtended x) {
    const Parts p = take_apart(x);
    const std::uint32_t sign = p.negative ? 0x80000000u : 0;
    switch (p.kind) {
        case Kind::zero:
            return std::bit_cast<float>(sign);
        case Kind::infinity:
            return std::bit_cast<float>(sign | 0x7F800000u);
        case Kind::nan:
            return std::bit_cast<float>(
                sign | 0x7FC00000u | static_cast<std::uint32_t>((p.significand >> 40) & 0x7FFFFF));
        case Kind::finite:
            break;
    }
    // 24 significant bits at exponent -126 or above; fewer below, down to 2^-149.
    const int shift = 40 + (p.exponent < -126 ? -126 - p.exponent : 0);
    if (shift > 64) return std::bit_cast<float>(sign);  // below half the smallest subnormal
    std::uint64_t kept = shift == 64 ? 0 : p.significand >> shift;
    const std::uint64_t rest =
        shift == 64 ? p.significand : p.significand & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
    if (p.exponent < -126) {
        // A subnormal encoding is its kept bits; rounding up to 2^23 gives the smallest normal.
        return std::bit_cast<float>(sign | static_cast<std::uint32_t>(kept));
    }
    int exponent = p.exponent;
    if (kept == std::uint64_t{1} << 24) {
        kept >>= 1;
        ++exponent;
    }
    if (exponent > 127) return std::bit_cast<float>(sign | 0x7F800000u);
    return std::bit_cast<float>(sign | static_cast<std::uint32_t>(exponent + 127) << 23 |
                                (static_cast<std::uint32_t>(kept) & 0x7FFFFF));
}

std::int32_t truncate_to_int32_general(SoftExtended x) {
    const Parts p = take_apart(x);
    if (p.kind == Kind::zero) return 0;
    if (p.kind != Kind::finite || p.exponent > 30) return INT32_MIN;  // -2^31 itself included
    if (p.exponent < 0) return 0;
    const auto magnitude = static_cast<std::int32_t>(p.significand >> (63 - p.exponent));
    return p.negative ? -magnitude : magnitude;
}

}  // namespace fluxcal
