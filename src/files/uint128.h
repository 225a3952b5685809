// SPDX-License-Identifier: BSD-3-Clause
// An unsigned 128-bit integer for the digit writers and the software extended format: the
// compiler's own where it has one, else a pair of 64-bit words with the same arithmetic.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>

namespace fluxcal {

// Two 64-bit words with the operations of an unsigned 128-bit integer that the code uses, all
// of them modulo 2^128 as the built-in type computes them: sums and differences with carry,
// products (64 by 64 bits to 128 bits, and their truncation for wider factors), shifts by 0 to
// 127 places, bitwise operations, comparison, and division with remainder. From a 64-bit
// integer it converts implicitly; to an integer only explicitly, keeping the low bits.
class PairUint128 {
  public:
    constexpr PairUint128() = default;
    // Implicit, as a narrower integer widens.
    constexpr PairUint128(std::uint64_t low) : low_(low) {}

    static constexpr PairUint128 from_words(std::uint64_t high, std::uint64_t low) {
        PairUint128 x;
        x.high_ = high;
        x.low_ = low;
        return x;
    }
    constexpr std::uint64_t high() const { return high_; }
    constexpr std::uint64_t low() const { return low_; }

    template <std::integral T>
    constexpr explicit operator T() const {
        if constexpr (std::same_as<T, bool>) {
            return (high_ | low_) != 0;
        } else {
            return static_cast<T>(low_);
        }
    }

    // The full product of two 64-bit words from four 32-bit products, which every target has.
    static constexpr PairUint128 product(std::uint64_t a, std::uint64_t b) {
        constexpr std::uint64_t half = 0xFFFFFFFF;
        const std::uint64_t a0 = a & half, a1 = a >> 32, b0 = b & half, b1 = b >> 32;
        const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        // The middle column: at most three 32-bit numbers, which cannot carry out of 64 bits.
        const std::uint64_t middle = (p00 >> 32) + (p01 & half) + (p10 & half);
        return from_words(p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32),
                          (middle << 32) | (p00 & half));
    }

    friend constexpr PairUint128 operator+(PairUint128 a, PairUint128 b) {
        const std::uint64_t low = a.low_ + b.low_;
        return from_words(a.high_ + b.high_ + (low < a.low_ ? 1 : 0), low);
    }
    friend constexpr PairUint128 operator-(PairUint128 a, PairUint128 b) {
        return from_words(a.high_ - b.high_ - (a.low_ < b.low_ ? 1 : 0), a.low_ - b.low_);
    }
    friend constexpr PairUint128 operator*(PairUint128 a, PairUint128 b) {
        const PairUint128 low = product(a.low_, b.low_);
        return from_words(low.high_ + a.high_ * b.low_ + a.low_ * b.high_, low.low_);
    }
    friend constexpr PairUint128 operator<<(PairUint128 a, int count) {
        if (count == 0) return a;
        if (count >= 64) return from_words(a.low_ << (count - 64), 0);
        return from_words((a.high_ << count) | (a.low_ >> (64 - count)), a.low_ << count);
    }
    friend constexpr PairUint128 operator>>(PairUint128 a, int count) {
        if (count == 0) return a;
        if (count >= 64) return from_words(0, a.high_ >> (count - 64));
        return from_words(a.high_ >> count, (a.low_ >> count) | (a.high_ << (64 - count)));
    }
    friend constexpr PairUint128 operator&(PairUint128 a, PairUint128 b) {
        return from_words(a.high_ & b.high_, a.low_ & b.low_);
    }
    friend constexpr PairUint128 operator|(PairUint128 a, PairUint128 b) {
        return from_words(a.high_ | b.high_, a.low_ | b.low_);
    }
    friend constexpr PairUint128 operator^(PairUint128 a, PairUint128 b) {
        return from_words(a.high_ ^ b.high_, a.low_ ^ b.low_);
    }
    friend constexpr PairUint128 operator~(PairUint128 a) { return from_words(~a.high_, ~a.low_); }

    friend constexpr bool operator==(PairUint128 a, PairUint128 b) = default;
    friend constexpr std::strong_ordering operator<=>(PairUint128 a, PairUint128 b) {
        if (a.high_ != b.high_) return a.high_ <=> b.high_;
        return a.low_ <=> b.low_;
    }

    // Quotient and remainder by long division, one bit at a time; a divisor of 0 is the caller's
    // fault, as with the built-in type. The code divides so only at compile time, once for each
    // divisor made ready, and in the tests.
    struct Division;
    static constexpr Division divide(PairUint128 n, PairUint128 d);
    friend constexpr PairUint128 operator/(PairUint128 n, PairUint128 d);
    friend constexpr PairUint128 operator%(PairUint128 n, PairUint128 d);

    constexpr PairUint128& operator+=(PairUint128 b) { return *this = *this + b; }
    constexpr PairUint128& operator-=(PairUint128 b) { return *this = *this - b; }
    constexpr PairUint128& operator*=(PairUint128 b) { return *this = *this * b; }
    constexpr PairUint128& operator<<=(int count) { return *this = *this << count; }
    constexpr PairUint128& operator>>=(int count) { return *this = *this >> count; }
    constexpr PairUint128& operator&=(PairUint128 b) { return *this = *this & b; }
    constexpr PairUint128& operator|=(PairUint128 b) { return *this = *this | b; }

  private:
    std::uint64_t high_ = 0;
    std::uint64_t low_ = 0;
};

struct PairUint128::Division {
    PairUint128 quotient;
    PairUint128 remainder;
};

constexpr PairUint128::Division PairUint128::divide(PairUint128 n, PairUint128 d) {
    Division result;
    for (int bit = 127; bit >= 0; --bit) {
        // Before the shift the remainder is below 2^(127 - bit), as n's bits above this one are,
        // so the shift loses nothing.
        result.remainder = (result.remainder << 1) | ((n >> bit) & 1);
        result.quotient <<= 1;
        if (result.remainder >= d) {
            result.remainder -= d;
            result.quotient |= 1;
        }
    }
    return result;
}

constexpr PairUint128 operator/(PairUint128 n, PairUint128 d) {
    return PairUint128::divide(n, d).quotient;
}

constexpr PairUint128 operator%(PairUint128 n, PairUint128 d) {
    return PairUint128::divide(n, d).remainder;
}

#if defined(__SIZEOF_INT128__) && !defined(FLUXCAL_PAIR_UINT128)
__extension__ typedef unsigned __int128 uint128;
#else
using uint128 = PairUint128;
#endif

}  // namespace fluxcal
