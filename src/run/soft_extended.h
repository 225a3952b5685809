// SPDX-License-Identifier: BSD-3-Clause
// The extended format computed in software: sign, 15-bit biased exponent and a 64-bit significand
// with an explicit integer bit, in the layout of the x87 unit's registers. Serves every target
// whose hardware has no such format.
#pragma once

#include <bit>
#include <compare>
#include <cstdint>

#include "files/uint128.h"

namespace fluxcal {

class SoftDivisor;

// Every operation rounds its exact result once to nearest, ties to even, over the whole range of
// the format: subnormal results, overflow to an infinity. NaNs come out as the x87 unit gives
// them with every exception masked: an invalid operation gives the negative quiet NaN with only
// the top fraction bit set, and a NaN operand passes on, made quiet.
class SoftExtended {
  public:
    // A divisor of many divisions, made ready once.
    using Divisor = SoftDivisor;

    constexpr SoftExtended() = default;
    // Exact: every single-precision value, its subnormals included, has a place in the format.
    explicit constexpr SoftExtended(float value);

    static constexpr SoftExtended from_bits(std::uint16_t sign_exponent,
                                            std::uint64_t significand) {
        SoftExtended x;
        x.sign_exponent_ = sign_exponent;
        x.significand_ = significand;
        return x;
    }
    constexpr std::uint16_t sign_exponent() const { return sign_exponent_; }
    constexpr std::uint64_t significand() const { return significand_; }

    // Each operation takes the short path when both operands and the result are normal and
    // finite, as almost every value of a run is, and the general one for everything else.
    // SoftExtended{a} - SoftExtended{b}.
    static SoftExtended difference(float a, float b);

    friend SoftExtended operator+(SoftExtended a, SoftExtended b);
    friend SoftExtended operator-(SoftExtended a, SoftExtended b);
    friend SoftExtended operator*(SoftExtended a, SoftExtended b);
    friend SoftExtended operator/(SoftExtended a, SoftExtended b);

    // Unordered when either side is a NaN; the two zeros are equal.
    friend std::partial_ordering operator<=>(SoftExtended a, SoftExtended b);
    friend bool operator==(SoftExtended a, SoftExtended b) { return (a <=> b) == 0; }

    // The whole range: every kind of operand and result. The short paths above fall back here.
    static SoftExtended add_general(SoftExtended a, SoftExtended b, bool negate_b);
    static SoftExtended multiply_general(SoftExtended a, SoftExtended b);
    static SoftExtended divide_general(SoftExtended a, SoftExtended b);
    static std::partial_ordering compare_general(SoftExtended a, SoftExtended b);
    static SoftExtended from_single_general(float value);

  private:
    std::uint16_t sign_exponent_ = 0;
    std::uint64_t significand_ = 0;
};

// To nearest, ties to even, with subnormal results and overflow to an infinity. A NaN keeps its
// sign and the top 23 bits of its fraction, made quiet.
float round_to_single(SoftExtended value);
float round_to_single_general(SoftExtended value);

// Toward zero. A value outside the signed 32-bit range, an infinity or a NaN gives -2147483648.
inline std::int32_t truncate_to_int32(SoftExtended value);
std::int32_t truncate_to_int32_general(SoftExtended value);

// The short paths, inline so that a chain of operations compiles to straight-line integer code.
namespace soft_extended_fast {

using Wide = uint128;

constexpr int bias = 16383;
constexpr unsigned exponent_field = 0x7FFF;
constexpr unsigned largest_normal = 0x7FFE;  // of the biased exponent
constexpr std::uint16_t sign_bit = 0x8000;
constexpr std::uint64_t integer_bit = std::uint64_t{1} << 63;

constexpr unsigned biased_of(SoftExtended x) {
    return x.sign_exponent() & exponent_field;
}

constexpr std::uint16_t sign_of(SoftExtended x) {
    return x.sign_exponent() & sign_bit;
}

// Normal and finite: a biased exponent of 1 to 0x7FFE and the integer bit set.
constexpr bool is_normal(SoftExtended x) {
    return biased_of(x) - 1u < largest_normal && (x.significand() & integer_bit) != 0;
}

// Whether kept:rest rounds up to nearest with ties to even: when rest is above half, or half and
// kept odd; that is when rest + (kept & 1) + half - 1 carries out of 64 bits.
constexpr bool rounds_up(std::uint64_t kept, std::uint64_t rest) {
    const std::uint64_t sum = rest + ((kept & 1) + ((std::uint64_t{1} << 63) - 1));
    return sum < rest;
}

// Rounds kept:rest (the value's leading bit at the top of kept) to kept's 64 bits, to nearest
// with ties to even. The biased exponent must lie in 1..0x7FFE; a carry out of the largest finite
// value gives exponent 0x7FFF with the integer bit alone: the infinity's encoding.
constexpr SoftExtended round_normal(std::uint16_t sign, unsigned biased, std::uint64_t kept,
                                    std::uint64_t rest) {
    kept += rounds_up(kept, rest) ? 1 : 0;
    if (kept == 0) {  // kept had its integer bit set: 0 only by a carry out of all ones
        kept = integer_bit;
        ++biased;
    }
    return SoftExtended::from_bits(static_cast<std::uint16_t>(sign | biased), kept);
}

constexpr SoftExtended round_normal(std::uint16_t sign, unsigned biased, Wide m) {
    return round_normal(sign, biased, static_cast<std::uint64_t>(m >> 64),
                        static_cast<std::uint64_t>(m));
}

constexpr int leading_zeros(Wide m) {
    const auto high = static_cast<std::uint64_t>(m >> 64);
    if (high != 0) return std::countl_zero(high);
    return 64 + std::countl_zero(static_cast<std::uint64_t>(m));
}

// Both operands normal, b's sign already applied, their exponents less than 64 apart. The
// operand of the larger exponent fills the high half of 128 bits and the other one is shifted
// right into the low half without losing a bit, so that the sum or difference is exact before
// its one rounding. False for a result outside the normal range, operands further apart, an
// exact zero, or a difference with no bit left in the high half (two operands one apart that
// nearly cancel); the general path takes these.
[[gnu::always_inline]] inline bool add_normal(SoftExtended a, SoftExtended b,
                                              SoftExtended& result) {
    if (biased_of(a) < biased_of(b)) {
        const SoftExtended larger = b;
        b = a;
        a = larger;
    }
    const unsigned distance = biased_of(a) - biased_of(b);
    if (distance >= 64) return false;
    const std::uint64_t sa = a.significand(), sb = b.significand();
    const std::uint64_t high_b = sb >> distance;
    const std::uint64_t low_b = (sb << 1) << (63 - distance);  // 0 for a distance of 0
    if (((a.sign_exponent() ^ b.sign_exponent()) & sign_bit) == 0) {
        const std::uint64_t high = sa + high_b;
        if (high >= sa) {
            result = round_normal(sign_of(a), biased_of(a), high, low_b);
            return true;
        }
        // The carry: one bit more. low_b's lowest bit is clear (it was shifted left by 1 at
        // least), so the shift right by one still loses nothing.
        const unsigned biased = biased_of(a) + 1;
        if (biased > largest_normal) return false;
        result = round_normal(sign_of(a), biased, integer_bit | high >> 1, high << 63 | low_b >> 1);
        return true;
    }
    std::uint16_t sign = sign_of(a);
    const std::uint64_t low = 0 - low_b;
    std::uint64_t high = sa - high_b - (low_b != 0 ? 1 : 0);
    if (high > sa) {
        // Only at a distance of 0, where low_b is 0: b was the larger magnitude.
        high = 0 - high;
        sign = sign_of(b);
    }
    if (high == 0) return false;
    const int shift = std::countl_zero(high);
    const int biased = static_cast<int>(biased_of(a)) - shift;
    if (biased < 1) return false;
    result = round_normal(sign, static_cast<unsigned>(biased),
                          high << shift | (low >> 1) >> (63 - shift), low << shift);
    return true;
}

// Both operands normal: the product of the significands lies in [2^126, 2^128). False for a
// result outside the normal range.
[[gnu::always_inline]] inline bool multiply_normal(SoftExtended a, SoftExtended b,
                                                   SoftExtended& result) {
    Wide m = Wide{a.significand()} * b.significand();
    int biased = static_cast<int>(biased_of(a) + biased_of(b)) - bias + 1;
    if ((m >> 127) == 0) {
        m <<= 1;
        --biased;
    }
    if (biased < 1 || biased > static_cast<int>(largest_normal)) return false;
    result = round_normal(sign_of(a) ^ sign_of(b), static_cast<unsigned>(biased), m);
    return true;
}

struct QuotientRemainder {
    std::uint64_t quotient;
    std::uint64_t remainder;
};

// Signed conversions only, which every target has as one instruction; the bits dropped first
// are far below the margins of the estimates they feed.
inline double below_2_to_the_80(Wide value) {
    return static_cast<double>(static_cast<std::int64_t>(value >> 16)) * 0x1p16;
}

// floor(n / divisor) and its remainder, for a divisor with its top bit set and a quotient in
// [2^63, 2^64) (n from divisor * 2^63 up to divisor * 2^64). A 128-bit integer division
// is a slow library call on every target; the quotient comes from binary64 estimates made exact
// with integer products, one reciprocal serving both. The first estimate is within 5 * 2^-53 of
// the quotient (below 2^13 + 2^11 of it); less a margin of 2^14 it stays below the quotient by
// less than 2^15. The quotient of what is left is then estimated to within 2^-35, so that its
// truncation is off by one at most, mended by one step.
inline QuotientRemainder divide_normalized(Wide n, std::uint64_t divisor) {
    const double reciprocal =
        1.0 / (static_cast<double>(static_cast<std::int64_t>(divisor >> 1)) * 2.0);
    const double estimate =
        static_cast<double>(static_cast<std::int64_t>(n >> 65)) * 0x1p65 * reciprocal - 0x1p14;
    // estimate lies in [2^62, 2^64), where every binary64 value is an integer and the difference
    // from 2^63 is exact.
    std::uint64_t q = (std::uint64_t{1} << 63) +
                      static_cast<std::uint64_t>(static_cast<std::int64_t>(estimate - 0x1p63));
    Wide rest = n - Wide{q} * divisor;  // below 2^15 * divisor
    auto more =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(below_2_to_the_80(rest) * reciprocal));
    const Wide taken = Wide{more} * divisor;
    if (taken > rest) {
        --more;
        rest += divisor;
    }
    rest -= taken;
    if (rest >= divisor) {
        ++more;
        rest -= divisor;
    }
    return {q + more, static_cast<std::uint64_t>(rest)};
}

// Both operands normal. The quotient of the significands lies in (1/2, 2); its 64 leading bits
// come from one integer division, and the remainder decides the rounding. False for a result
// outside the normal range.
inline bool divide_normal(SoftExtended a, SoftExtended b, SoftExtended& result) {
    const std::uint64_t sa = a.significand(), sb = b.significand();
    int biased = static_cast<int>(biased_of(a)) - static_cast<int>(biased_of(b)) + bias;
    // sa * 2^63 / sb when sa >= sb, sa * 2^64 / sb otherwise: a quotient in [2^63, 2^64).
    Wide n = Wide{sa} << 63;
    if (sa < sb) {
        n <<= 1;
        --biased;
    }
    if (biased < 1 || biased > static_cast<int>(largest_normal)) return false;
    const auto [q, r] = divide_normalized(n, sb);
    // A quotient of two 64-bit significands never lies exactly halfway between two 64-bit
    // values (its odd part would need 65 bits), so a remainder above half the divisor rounds up
    // and any other stays below. sb - r is positive.
    const std::uint64_t rest = r > sb - r ? ~std::uint64_t{0} : 0;
    result = round_normal(sign_of(a) ^ sign_of(b), static_cast<unsigned>(biased), q, rest);
    return true;
}

// floor((2^128 - 1) / d) - 2^64 for a divisor d with its top bit set: the reciprocal with which
// divide_by_reciprocal divides by d. A 128-bit division, made once for each divisor.
constexpr std::uint64_t reciprocal_of(std::uint64_t d) {
    return static_cast<std::uint64_t>(((Wide{~d} << 64) | ~std::uint64_t{0}) / d);
}

// floor((high * 2^64 + low) / d) and its remainder, for d with its top bit set, high below d
// and v = reciprocal_of(d): the division by an invariant integer of Moller and Granlund. The
// product with the reciprocal gives the quotient or one more than it, and the remainder taken
// with that estimate tells which; a second correction, upward, is rarely needed.
constexpr QuotientRemainder divide_by_reciprocal(std::uint64_t high, std::uint64_t low,
                                                 std::uint64_t d, std::uint64_t v) {
    const Wide estimate = Wide{v} * high + ((Wide{high} << 64) | low);
    std::uint64_t q = static_cast<std::uint64_t>(estimate >> 64) + 1;
    std::uint64_t r = low - q * d;
    if (r > static_cast<std::uint64_t>(estimate)) {
        --q;
        r += d;
    }
    if (r >= d) {
        ++q;
        r -= d;
    }
    return {q, r};
}

}  // namespace soft_extended_fast

// A divisor made ready for many divisions: for a normal value, the reciprocal of its significand,
// so that each quotient of significands takes two multiplications and a correction instead of a
// division. Any other value (a zero, a subnormal, an infinity, a NaN) divides by the general path.
class SoftDivisor {
  public:
    constexpr explicit SoftDivisor(SoftExtended value)
        : value_(value),
          normal_(soft_extended_fast::is_normal(value)),
          reciprocal_(normal_ ? soft_extended_fast::reciprocal_of(value.significand()) : 0) {}

    constexpr SoftExtended value() const { return value_; }

    // The quotient rounded once to nearest, ties to even: the same bits as a / value().
    friend SoftExtended operator/(SoftExtended a, const SoftDivisor& d);

  private:
    SoftExtended value_;
    bool normal_;
    std::uint64_t reciprocal_;
};

namespace soft_extended_fast {

// a normal. The quotient of the significands lies in (1/2, 2): sa * 2^63 / sb when sa >= sb,
// sa * 2^64 / sb otherwise, a quotient in [2^63, 2^64) whose high part stays below sb. Its
// remainder decides the rounding, as in divide_normal. False for a result outside the normal
// range.
constexpr bool divide_by_prepared(SoftExtended a, SoftExtended b, std::uint64_t reciprocal,
                                  SoftExtended& result) {
    const std::uint64_t sa = a.significand(), sb = b.significand();
    int biased = static_cast<int>(biased_of(a)) - static_cast<int>(biased_of(b)) + bias;
    std::uint64_t high = sa >> 1, low = sa << 63;
    if (sa < sb) {
        high = sa;
        low = 0;
        --biased;
    }
    if (static_cast<unsigned>(biased) - 1u >= largest_normal) return false;
    const auto [q, r] = divide_by_reciprocal(high, low, sb, reciprocal);
    // Never a tie (see divide_normal): up when twice r exceeds sb, that is when r > sb / 2.
    const std::uint64_t rest = r > sb >> 1 ? ~std::uint64_t{0} : 0;
    result = round_normal(sign_of(a) ^ sign_of(b), static_cast<unsigned>(biased), q, rest);
    return true;
}

}  // namespace soft_extended_fast

inline SoftExtended operator/(SoftExtended a, const SoftDivisor& d) {
    using namespace soft_extended_fast;
    SoftExtended result;
    if (d.normal_ && is_normal(a) && divide_by_prepared(a, d.value_, d.reciprocal_, result))
        return result;
    return SoftExtended::divide_general(a, d.value_);
}

constexpr SoftExtended::SoftExtended(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const unsigned biased = (bits >> 23) & 0xFF;
    if (biased - 1u >= 254u) {
        *this = from_single_general(value);
        return;
    }
    sign_exponent_ = static_cast<std::uint16_t>(((bits >> 16) & 0x8000) | (biased - 127 + 16383));
    significand_ = soft_extended_fast::integer_bit | (std::uint64_t{bits & 0x7FFFFF} << 40);
}

inline SoftExtended operator+(SoftExtended a, SoftExtended b) {
    using namespace soft_extended_fast;
    SoftExtended result;
    if (is_normal(a) && is_normal(b) && add_normal(a, b, result)) return result;
    return SoftExtended::add_general(a, b, false);
}

inline SoftExtended operator-(SoftExtended a, SoftExtended b) {
    using namespace soft_extended_fast;
    SoftExtended result;
    const SoftExtended negated =
        SoftExtended::from_bits(b.sign_exponent() ^ sign_bit, b.significand());
    if (is_normal(a) && is_normal(b) && add_normal(a, negated, result)) return result;
    return SoftExtended::add_general(a, b, true);
}

inline SoftExtended SoftExtended::difference(float a, float b) {
    return SoftExtended{a} - SoftExtended{b};
}

inline SoftExtended operator*(SoftExtended a, SoftExtended b) {
    using namespace soft_extended_fast;
    SoftExtended result;
    if (is_normal(a) && is_normal(b) && multiply_normal(a, b, result)) return result;
    return SoftExtended::multiply_general(a, b);
}

inline SoftExtended operator/(SoftExtended a, SoftExtended b) {
    using namespace soft_extended_fast;
    SoftExtended result;
    if (is_normal(a) && is_normal(b) && divide_normal(a, b, result)) return result;
    return SoftExtended::divide_general(a, b);
}

inline std::partial_ordering operator<=>(SoftExtended a, SoftExtended b) {
    using namespace soft_extended_fast;
    if (!(is_normal(a) && is_normal(b))) return SoftExtended::compare_general(a, b);
    if (sign_of(a) != sign_of(b))
        return sign_of(a) != 0 ? std::partial_ordering::less : std::partial_ordering::greater;
    // Of two normal values of one sign, the encodings compare as the magnitudes.
    const Wide ma = (Wide{biased_of(a)} << 64) | a.significand();
    const Wide mb = (Wide{biased_of(b)} << 64) | b.significand();
    if (ma == mb) return std::partial_ordering::equivalent;
    return (ma > mb) != (sign_of(a) != 0) ? std::partial_ordering::greater
                                          : std::partial_ordering::less;
}

// A normal value whose single-precision rounding is normal or overflows: 24 bits kept, the
// integer bit among them, so that a carry out of the kept bits moves into the exponent field and
// one out of the largest single gives the infinity's encoding.
inline float round_to_single(SoftExtended x) {
    using namespace soft_extended_fast;
    const int exponent = static_cast<int>(biased_of(x)) - bias;
    if (!is_normal(x) || exponent < -126 || exponent > 127) return round_to_single_general(x);
    std::uint64_t kept = x.significand() >> 40;
    const std::uint64_t rest = x.significand() & ((std::uint64_t{1} << 40) - 1);
    kept += (rest + (kept & 1) + ((std::uint64_t{1} << 39) - 1)) >> 40;  // see rounds_up
    const std::uint32_t sign = sign_of(x) != 0 ? 0x80000000u : 0;
    return std::bit_cast<float>(sign | ((static_cast<std::uint32_t>(exponent + 126) << 23) +
                                        static_cast<std::uint32_t>(kept)));
}

// A normal value below 2^31 in magnitude truncates by a shift; the general path takes the rest.
inline std::int32_t truncate_to_int32(SoftExtended x) {
    using namespace soft_extended_fast;
    const int exponent = static_cast<int>(biased_of(x)) - bias;
    if (!is_normal(x) || exponent > 30) return truncate_to_int32_general(x);
    if (exponent < 0) return 0;
    const auto magnitude = static_cast<std::int32_t>(x.significand() >> (63 - exponent));
    return sign_of(x) != 0 ? -magnitude : magnitude;
}

}  // namespace fluxcal
