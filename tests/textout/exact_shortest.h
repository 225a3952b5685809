// SPDX-License-Identifier: BSD-3-Clause
// A slow, exact reference for the shortest digits: every candidate decimal is compared with the
// rounding interval in big-integer arithmetic, straight from the definition.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace fluxcal::testing {

// Unsigned integers of any size, 32-bit limbs, least significant first.
class BigNumber {
  public:
    explicit BigNumber(std::uint64_t value) {
        for (; value != 0; value >>= 32)
            limbs_.push_back(static_cast<std::uint32_t>(value));
    }

    BigNumber& multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
        trim();
        return *this;
    }

    BigNumber& shift_left(int bits) {
        if (limbs_.empty()) return *this;
        limbs_.insert(limbs_.begin(), static_cast<std::size_t>(bits / 32), 0u);
        const int rest = bits % 32;
        if (rest != 0) {
            std::uint32_t carry = 0;
            for (std::uint32_t& limb : limbs_) {
                const std::uint32_t next = limb >> (32 - rest);
                limb = (limb << rest) | carry;
                carry = next;
            }
            if (carry != 0) limbs_.push_back(carry);
        }
        return *this;
    }

    friend int compare(const BigNumber& a, const BigNumber& b) {
        if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
        for (std::size_t i = a.limbs_.size(); i-- > 0;) {
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        }
        return 0;
    }

  private:
    void trim() {
        while (!limbs_.empty() && limbs_.back() == 0)
            limbs_.pop_back();
    }
    std::vector<std::uint32_t> limbs_;
};

// The sign of m * 10^j - a * 2^e, computed exactly.
inline int compare_decimal_binary(std::uint64_t m, int j, std::uint64_t a, int e) {
    BigNumber decimal(m);
    BigNumber binary(a);
    for (int i = 0; i < (j < 0 ? -j : j); ++i)
        (j < 0 ? binary : decimal).multiply(5);
    // The twos: 2^j on the decimal side, 2^e on the binary side.
    if (j > e) decimal.shift_left(j - e);
    if (e > j) binary.shift_left(e - j);
    return compare(decimal, binary);
}

struct ExactDigits {
    std::string digits;
    int exponent;
};

// v = c * 2^e exactly; the interval ends lo and hi are given in quarters of 2^e.
struct ExactValue {
    std::uint64_t c;
    int e;
    std::uint64_t lo_quarters;
    std::uint64_t hi_quarters;
    bool ends_included;
};

inline ExactValue split_exactly(float magnitude) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(magnitude);
    const std::uint32_t fraction = bits & 0x7FFFFF;
    const int biased = static_cast<int>(bits >> 23);
    const std::uint64_t c = biased == 0 ? fraction : (fraction | 0x800000);
    const int e = biased == 0 ? -149 : biased - 150;
    const bool narrow_below = fraction == 0 && biased > 1;
    return {c, e, 4 * c - (narrow_below ? 1 : 2), 4 * c + 2, (c % 2) == 0};
}

inline bool in_interval(const ExactValue& v, std::uint64_t m, int j) {
    const int above_lo = compare_decimal_binary(m, j, v.lo_quarters, v.e - 2);
    const int below_hi = compare_decimal_binary(m, j, v.hi_quarters, v.e - 2);
    if (v.ends_included) return above_lo >= 0 && below_hi <= 0;
    return above_lo > 0 && below_hi < 0;
}

struct Candidate {
    std::uint64_t m;
    int j;
};

// Whether b is nearer to v than a, or as near and larger (a below b): a + b at most 2v.
inline bool second_is_better(const ExactValue& v, Candidate a, Candidate b) {
    const int low = a.j < b.j ? a.j : b.j;
    std::uint64_t sum = a.m;
    for (int i = low; i < a.j; ++i)
        sum *= 10;
    std::uint64_t other = b.m;
    for (int i = low; i < b.j; ++i)
        other *= 10;
    return compare_decimal_binary(sum + other, low, 8 * v.c, v.e - 2) <= 0;
}

// Candidates lie a few decades apart at most, so the common scale fits 64 bits.
inline bool decimal_less(Candidate a, Candidate b) {
    const int low = a.j < b.j ? a.j : b.j;
    for (int i = low; i < a.j; ++i)
        a.m *= 10;
    for (int i = low; i < b.j; ++i)
        b.m *= 10;
    return a.m < b.m;
}

inline std::uint64_t power_of_ten(int n) {
    std::uint64_t p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// The n-digit decimals of one decade that lie nearest v from below and above.
inline void add_nearest_in_decade(const ExactValue& v, int n, int decade,
                                  std::vector<Candidate>& found) {
    const int j = decade - n + 1;
    const std::uint64_t low = power_of_ten(n - 1);
    const std::uint64_t high = power_of_ten(n) - 1;
    const long double estimate = std::floor(std::ldexp(static_cast<long double>(v.c), v.e) /
                                            std::pow(10.0L, static_cast<long double>(j)));
    // Far outside the decade's digit range the nearest decimal is its end; no exact step needed.
    if (estimate >= static_cast<long double>(high) + 2) {
        if (in_interval(v, high, j)) found.push_back({high, j});
        return;
    }
    std::int64_t m = estimate > 0 ? static_cast<std::int64_t>(estimate) : 0;
    while (m > 0 && compare_decimal_binary(static_cast<std::uint64_t>(m), j, 4 * v.c, v.e - 2) > 0)
        --m;
    while (compare_decimal_binary(static_cast<std::uint64_t>(m + 1), j, 4 * v.c, v.e - 2) <= 0)
        ++m;
    for (std::int64_t candidate : {m, m + 1}) {
        const std::uint64_t clipped = std::clamp(static_cast<std::uint64_t>(candidate), low, high);
        if (in_interval(v, clipped, j)) found.push_back({clipped, j});
    }
}

// The definition itself: the fewest digits with a decimal in the interval, the nearest such
// decimal, the larger one on a tie.
inline ExactDigits exact_shortest_digits(float magnitude) {
    const ExactValue v = split_exactly(magnitude);
    const int decade = static_cast<int>(std::floor(std::log10(static_cast<double>(magnitude))));
    for (int n = 1; n <= 12; ++n) {
        std::vector<Candidate> found;
        for (int d = decade - 2; d <= decade + 1; ++d)
            add_nearest_in_decade(v, n, d, found);
        if (found.empty()) continue;
        Candidate best = found[0];
        for (const Candidate& other : found) {
            const bool other_lower = decimal_less(other, best);
            if (!other_lower && !decimal_less(best, other)) continue;
            if (other_lower) {
                if (!second_is_better(v, other, best)) best = other;
            } else if (second_is_better(v, best, other)) {
                best = other;
            }
        }
        return {std::to_string(best.m), best.j + n - 1};
    }
    return {"", 0};
}

}  // namespace fluxcal::testing
