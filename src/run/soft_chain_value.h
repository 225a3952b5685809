// SPDX-License-Identifier: BSD-3-Clause
// A chain of operations of the software extended format on its short paths alone, with none of
// the checks of its operands that each SoftExtended operation makes.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

#include "run/soft_extended.h"

namespace fluxcal {

class SoftChainDivisor;

// A value of such a chain: a normal finite value taken apart (sign, biased exponent, significand
// with its integer bit), or the mark that an operation of the chain left the short path. The mark
// is a biased exponent so far below the format's range that every later operation on it gives
// the mark again, and its rounding to single precision gives a NaN, which a chain on the short
// path never gives otherwise: the chain is then evaluated again in SoftExtended. An operation
// that does not give the mark gives SoftExtended's result, bit for bit.
class SoftChainValue {
  public:
    using Divisor = SoftChainDivisor;

    constexpr SoftChainValue() = default;  // the mark
    explicit constexpr SoftChainValue(float value);

    // A normal value as it is; any other value gives the mark.
    static constexpr SoftChainValue from_extended(SoftExtended x);
    // The mark as the default NaN; only for a comparison of results.
    constexpr SoftExtended to_extended() const;

    [[gnu::always_inline]] friend constexpr SoftChainValue operator+(SoftChainValue a,
                                                                     SoftChainValue b) {
        return add(a, b);
    }
    [[gnu::always_inline]] friend constexpr SoftChainValue operator-(SoftChainValue a,
                                                                     SoftChainValue b) {
        b.sign_ ^= sign_bit;
        return add(a, b);
    }
    // SoftChainValue{a} - SoftChainValue{b}, for two singles at most 29 binades apart by one
    // binary64 subtraction: both are whole multiples of the smaller one's last place, and their
    // difference has at most 29 + 24 = 53 bits, so that binary64 holds it exactly and so does
    // the extended format. Any other pair takes the subtraction above.
    [[gnu::always_inline]] static constexpr SoftChainValue difference(float a, float b);

    friend constexpr SoftChainValue operator*(SoftChainValue a, SoftChainValue b);
    friend constexpr SoftChainValue operator/(SoftChainValue a, const SoftChainDivisor& d);
    friend constexpr float round_to_single(SoftChainValue x);

  private:
    friend class SoftChainDivisor;

    static constexpr std::int32_t mark = -(1 << 28);
    static constexpr auto largest_normal =
        static_cast<std::int32_t>(soft_extended_fast::largest_normal);  // of the biased exponent
    static constexpr std::uint32_t sign_bit = 0x80000000u;
    static constexpr std::uint64_t integer_bit = soft_extended_fast::integer_bit;

    constexpr SoftChainValue(std::uint64_t significand, std::int32_t biased, std::uint32_t sign)
        : significand_(significand), biased_(biased), sign_(sign) {}

    // kept:rest rounded to kept's 64 bits, to nearest with ties to even; the biased exponent
    // lies in 1..0x7FFE, and a carry out of the largest finite value gives the mark.
    static constexpr SoftChainValue rounded(std::uint32_t sign, std::int32_t biased,
                                            std::uint64_t kept, std::uint64_t rest) {
        kept += soft_extended_fast::rounds_up(kept, rest) ? 1 : 0;
        if (kept == 0) {  // kept had its integer bit set: 0 only by a carry out of all ones
            kept = integer_bit;
            if (++biased > largest_normal) return {};
        }
        return {kept, biased, sign};
    }

    [[gnu::always_inline]] static constexpr SoftChainValue add(SoftChainValue a, SoftChainValue b);

    std::uint64_t significand_ = integer_bit;
    std::int32_t biased_ = mark;
    std::uint32_t sign_ = 0;  // 0 or sign_bit
};

// A divisor of a chain made ready once, as SoftDivisor. The mark as a divisor keeps a biased
// exponent as far above the range, so that its quotients give the mark.
class SoftChainDivisor {
  public:
    constexpr explicit SoftChainDivisor(SoftChainValue value)
        : significand_(value.significand_),
          reciprocal_(soft_extended_fast::reciprocal_of(value.significand_)),
          biased_(value.biased_ >= 1 ? value.biased_ : -SoftChainValue::mark),
          sign_(value.sign_) {}

    friend constexpr SoftChainValue operator/(SoftChainValue a, const SoftChainDivisor& d);

  private:
    std::uint64_t significand_;
    std::uint64_t reciprocal_;
    std::int32_t biased_;
    std::uint32_t sign_;
};

constexpr SoftChainValue::SoftChainValue(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t biased = (bits >> 23) & 0xFF;
    if (biased - 1u >= 254u) return;  // a zero, a subnormal, an infinity or a NaN: the mark
    significand_ = integer_bit | std::uint64_t{bits} << 40;  // the exponent and sign shift out
    biased_ = static_cast<std::int32_t>(biased) - 127 + soft_extended_fast::bias;
    sign_ = bits & sign_bit;
}

constexpr SoftChainValue SoftChainValue::from_extended(SoftExtended x) {
    if (!soft_extended_fast::is_normal(x)) return {};
    return {x.significand(), static_cast<std::int32_t>(soft_extended_fast::biased_of(x)),
            soft_extended_fast::sign_of(x) != 0 ? sign_bit : 0};
}

constexpr SoftExtended SoftChainValue::to_extended() const {
    if (biased_ < 1) return SoftExtended::from_bits(0xFFFF, integer_bit | integer_bit >> 1);
    return SoftExtended::from_bits(
        static_cast<std::uint16_t>((sign_ >> 16) | static_cast<std::uint32_t>(biased_)),
        significand_);
}

// b's sign already applied. As soft_extended_fast::add_normal, with the same cases left to the
// general path, here as the mark: the larger exponent is a's after the swap, so that a mark
// among the operands shows either in it or in the distance.
[[gnu::always_inline]] constexpr SoftChainValue SoftChainValue::add(SoftChainValue a,
                                                                    SoftChainValue b) {
    if (a.biased_ < b.biased_) {
        const SoftChainValue larger = b;
        b = a;
        a = larger;
    }
    const auto distance = static_cast<std::uint32_t>(a.biased_ - b.biased_);
    if (distance >= 64 || a.biased_ < 1) return {};
    const std::uint64_t sa = a.significand_, sb = b.significand_;
    const std::uint64_t high_b = sb >> distance;
    const std::uint64_t low_b = (sb << 1) << (63 - distance);  // 0 for a distance of 0
    if (a.sign_ == b.sign_) {
        const std::uint64_t high = sa + high_b;
        if (high >= sa) return rounded(a.sign_, a.biased_, high, low_b);
        // The carry: one bit more, and low_b's lowest bit is clear.
        if (a.biased_ == largest_normal) return {};
        return rounded(a.sign_, a.biased_ + 1, integer_bit | high >> 1, high << 63 | low_b >> 1);
    }
    std::uint32_t sign = a.sign_;
    const std::uint64_t low = 0 - low_b;
    std::uint64_t high = sa - high_b - (low_b != 0 ? 1 : 0);
    if (high > sa) {  // only at a distance of 0, where low_b is 0: b was the larger magnitude
        high = 0 - high;
        sign = b.sign_;
    }
    if (high == 0) return {};  // an exact zero, or no bit left in the high half
    const int shift = std::countl_zero(high);
    const std::int32_t biased = a.biased_ - shift;
    if (biased < 1) return {};
    return rounded(sign, biased, high << shift | (low >> 1) >> (63 - shift), low << shift);
}

[[gnu::always_inline]] constexpr SoftChainValue SoftChainValue::difference(float a, float b) {
    const auto bits_a = std::bit_cast<std::uint32_t>(a), bits_b = std::bit_cast<std::uint32_t>(b);
    const auto biased_a = static_cast<std::int32_t>((bits_a >> 23) & 0xFF);
    const auto biased_b = static_cast<std::int32_t>((bits_b >> 23) & 0xFF);
    const bool normal = static_cast<std::uint32_t>(biased_a - 1) < 254u &&
                        static_cast<std::uint32_t>(biased_b - 1) < 254u;
    if (!normal || static_cast<std::uint32_t>(biased_a - biased_b + 29) > 58u)
        return SoftChainValue{a} - SoftChainValue{b};
    const auto bits = std::bit_cast<std::uint64_t>(static_cast<double>(a) - static_cast<double>(b));
    if ((bits << 1) == 0) return {};  // an exact zero: the general path gives its sign
    // A normal binary64 value: the difference of two normal singles is at least 2^-149.
    return {integer_bit | bits << 11,
            static_cast<std::int32_t>((bits >> 52) & 0x7FF) - 1023 + soft_extended_fast::bias,
            static_cast<std::uint32_t>(bits >> 32) & sign_bit};
}

// As soft_extended_fast::multiply_normal; a mark makes the exponent leave the range.
constexpr SoftChainValue operator*(SoftChainValue a, SoftChainValue b) {
    using Wide = soft_extended_fast::Wide;
    const Wide m = Wide{a.significand_} * b.significand_;
    auto high = static_cast<std::uint64_t>(m >> 64);
    auto low = static_cast<std::uint64_t>(m);
    std::int32_t biased = a.biased_ + b.biased_ - soft_extended_fast::bias + 1;
    if ((high >> 63) == 0) {
        high = high << 1 | low >> 63;
        low <<= 1;
        --biased;
    }
    if (static_cast<std::uint32_t>(biased - 1) >= SoftChainValue::largest_normal) return {};
    return SoftChainValue::rounded(a.sign_ ^ b.sign_, biased, high, low);
}

// As soft_extended_fast::divide_by_prepared; a mark on either side makes the exponent leave the
// range before the division.
constexpr SoftChainValue operator/(SoftChainValue a, const SoftChainDivisor& d) {
    const std::uint64_t sa = a.significand_, sb = d.significand_;
    std::int32_t biased = a.biased_ - d.biased_ + soft_extended_fast::bias;
    std::uint64_t high = sa >> 1, low = sa << 63;
    if (sa < sb) {
        high = sa;
        low = 0;
        --biased;
    }
    if (static_cast<std::uint32_t>(biased - 1) >= SoftChainValue::largest_normal) return {};
    const auto [q, r] = soft_extended_fast::divide_by_reciprocal(high, low, sb, d.reciprocal_);
    const std::uint64_t rest = r > sb >> 1 ? ~std::uint64_t{0} : 0;  // never a tie
    return SoftChainValue::rounded(a.sign_ ^ d.sign_, biased, q, rest);
}

// As SoftExtended's short path: a result that is a normal single or overflows. The mark, and a
// value whose rounding would be subnormal, give a NaN.
constexpr float round_to_single(SoftChainValue x) {
    const std::int32_t exponent = x.biased_ - soft_extended_fast::bias;
    if (static_cast<std::uint32_t>(exponent + 126) > 253u)
        return std::numeric_limits<float>::quiet_NaN();
    std::uint64_t kept = x.significand_ >> 40;
    const std::uint64_t rest = x.significand_ & ((std::uint64_t{1} << 40) - 1);
    kept += (rest + (kept & 1) + ((std::uint64_t{1} << 39) - 1)) >> 40;  // see rounds_up
    return std::bit_cast<float>(x.sign_ | ((static_cast<std::uint32_t>(exponent + 126) << 23) +
                                           static_cast<std::uint32_t>(kept)));
}

}  // namespace fluxcal
