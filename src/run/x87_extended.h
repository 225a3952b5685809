// SPDX-License-Identifier: BSD-3-Clause
// The extended format on the x87 unit: long double, with the control word the run starts with
// (64-bit significand, round to nearest, every exception masked). Only for x86-64.
#pragma once

#include <cfloat>
#include <compare>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if !defined(__x86_64__) || LDBL_MANT_DIG != 64
#error "the x87 extended type needs the 80-bit long double of x86-64"
#endif

namespace fluxcal {

// A thin wrapper, so that an extended value mixes with no double or integer by accident: every
// operand enters through the exact conversion from single precision.
class X87Extended {
  public:
    // The unit divides by any value at one cost: a divisor needs no preparing.
    using Divisor = X87Extended;

    constexpr X87Extended() = default;
    // The value enters a register of the unit by a load, which makes a signalling NaN quiet as the
    // software format's conversion does. Folded into an operation as a memory operand instead, a
    // signalling NaN would stay one there and lose to a quiet NaN on the other side, where the
    // software format compares two quiet ones by their significands.
    explicit constexpr X87Extended(float value) : value_(value) {
        if (!std::is_constant_evaluated()) asm("" : "+t"(value_));
    }

    static X87Extended from_bits(std::uint16_t sign_exponent, std::uint64_t significand) {
        unsigned char bytes[sizeof(long double)] = {};
        std::memcpy(bytes, &significand, 8);
        std::memcpy(bytes + 8, &sign_exponent, 2);
        X87Extended x;
        std::memcpy(&x.value_, bytes, sizeof bytes);
        return x;
    }
    std::uint16_t sign_exponent() const {
        std::uint16_t field;
        std::memcpy(&field, reinterpret_cast<const unsigned char*>(&value_) + 8, 2);
        return field;
    }
    std::uint64_t significand() const {
        std::uint64_t field;
        std::memcpy(&field, &value_, 8);
        return field;
    }

    // X87Extended{a} - X87Extended{b}.
    static X87Extended difference(float a, float b) { return X87Extended{a} - X87Extended{b}; }

    friend X87Extended operator+(X87Extended a, X87Extended b) { return of(a.value_ + b.value_); }
    friend X87Extended operator-(X87Extended a, X87Extended b) { return of(a.value_ - b.value_); }
    friend X87Extended operator*(X87Extended a, X87Extended b) { return of(a.value_ * b.value_); }
    friend X87Extended operator/(X87Extended a, X87Extended b) { return of(a.value_ / b.value_); }
    friend std::partial_ordering operator<=>(X87Extended a, X87Extended b) {
        return a.value_ <=> b.value_;
    }
    friend bool operator==(X87Extended a, X87Extended b) { return a.value_ == b.value_; }

    // One rounding by the unit's store to single precision.
    friend float round_to_single(X87Extended x) { return static_cast<float>(x.value_); }

    // Toward zero; outside the signed 32-bit range, an infinity or a NaN gives -2147483648,
    // where the bare conversion would be undefined.
    friend std::int32_t truncate_to_int32(X87Extended x) {
        if (x.value_ > -2147483649.0L && x.value_ < 2147483648.0L)
            return static_cast<std::int32_t>(x.value_);
        return INT32_MIN;
    }

  private:
    static constexpr X87Extended of(long double value) {
        X87Extended x;
        x.value_ = value;
        return x;
    }
    long double value_ = 0.0L;
};

}  // namespace fluxcal
