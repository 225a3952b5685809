// SPDX-License-Identifier: BSD-3-Clause
// The software format's divisors made ready once, and its chain form on the short paths alone:
// against the x87 unit (on x86-64) and against quotients worked out with integers.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>

#include "files/fp_environment.h"
#include "run/correction_chains.h"
#include "run/extended_operands.h"
#include "run/soft_chain_value.h"
#include "run/soft_extended.h"

#if defined(__x86_64__)
#include "run/x87_extended.h"
#endif

namespace fluxcal::testing {
namespace {

// A division by a divisor made ready: for the x87 unit, the division itself.
template <class E>
E divide_prepared(E a, E b) {
    return a / typename E::Divisor{b};
}

// The chain form's result, or nothing when the operation left the short path (the mark).
template <class Operation>
bool chain_result(Operation operation, ExtendedBits a, ExtendedBits b, ExtendedBits& result) {
    const SoftChainValue value = operation(SoftChainValue::from_extended(make<SoftExtended>(a)),
                                           SoftChainValue::from_extended(make<SoftExtended>(b)));
    result = bits_of(value.to_extended());
    return result != ExtendedBits{0xFFFF, top | top >> 1};  // the mark; no result of the chain
}

#if defined(__x86_64__)

TEST(PreparedDivisorAgainstX87, AMillionQuotients) {
    set_fp_environment();
    const auto divide = [](auto a, auto b) { return divide_prepared(a, b); };
    EXPECT_EQ(first_difference(divide, 21, 1'000'000), "");
}

// Each operation of the chain form gives the mark or the unit's bits; most pairs of normal
// operands stay on the short path, so that the comparison has something to compare.
TEST(ChainFormAgainstX87, EachOperationOnAMillionPairs) {
    set_fp_environment();
    const auto add = [](auto a, auto b) { return a + b; };
    const auto subtract = [](auto a, auto b) { return a - b; };
    const auto multiply = [](auto a, auto b) { return a * b; };
    const auto divide = [](auto a, auto b) { return a / typename decltype(a)::Divisor{b}; };
    const auto check = [](auto operation, std::uint64_t seed) {
        OperandSource source(seed);
        long compared = 0, differences = 0;
        constexpr long pairs = 1'000'000;
        for (long n = 0; n < pairs; ++n) {
            ExtendedBits a = source.any();
            ExtendedBits b = source.partner(a);
            if (n % 2 == 1) std::swap(a, b);
            ExtendedBits chain;
            if (!chain_result(operation, a, b, chain)) continue;
            ++compared;
            const ExtendedBits unit =
                bits_of(operation(make<X87Extended>(a), make<X87Extended>(b)));
            if (chain != unit && ++differences <= 5)
                ADD_FAILURE() << describe(a) << " with " << describe(b) << ": chain "
                              << describe(chain) << ", x87 " << describe(unit);
        }
        EXPECT_EQ(differences, 0);
        EXPECT_GT(compared, pairs / 4);
    };
    check(add, 22);
    check(subtract, 23);
    check(multiply, 24);
    check(divide, 25);
}

// The chain form's difference of two singles, by binary64 where that is exact: the unit's bits
// or the mark, over pairs of every distance in binades, the edge of 29 among them.
TEST(ChainFormAgainstX87, DifferencesOfSingles) {
    set_fp_environment();
    std::mt19937_64 random(28);
    long differences = 0, compared = 0;
    constexpr long pairs = 1'000'000;
    for (long n = 0; n < pairs; ++n) {
        const auto a_bits = static_cast<std::uint32_t>(random());
        // b's exponent field within 40 of a's, so that distances near 29 come up often.
        const std::uint32_t a_field = (a_bits >> 23) & 0xFF;
        const auto b_field = static_cast<std::uint32_t>(
            std::clamp(static_cast<int>(a_field) + static_cast<int>(random() % 81) - 40, 0, 255));
        const auto b_bits = (static_cast<std::uint32_t>(random()) & 0x807FFFFFu) | b_field << 23;
        const float a = std::bit_cast<float>(a_bits), b = std::bit_cast<float>(b_bits);
        const ExtendedBits chain = bits_of(SoftChainValue::difference(a, b).to_extended());
        if (chain == ExtendedBits{0xFFFF, top | top >> 1}) continue;  // the mark
        ++compared;
        const ExtendedBits unit = bits_of(X87Extended{a} - X87Extended{b});
        if (chain != unit && ++differences <= 5)
            ADD_FAILURE() << std::hex << a_bits << " - " << b_bits << ": chain " << describe(chain)
                          << ", x87 " << describe(unit);
    }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(compared, pairs / 2);
}

// The run's two chains in the chain form: a NaN (the chain is then evaluated in full) or the
// unit's bits, and almost never a NaN for the run's own ranges.
TEST(ChainFormAgainstX87, ChainsOfTheRunsShapes) {
    set_fp_environment();
    std::mt19937_64 random(26);
    long differences = 0, typical_marks = 0;
    constexpr long chains = 200'000;
    for (long n = 0; n < chains; ++n) {
        const bool typical = n % 2 == 0;
        const auto [scales, signal, response, w, x0, x1, y0, y1] =
            chain_operands(random, typical, 2000);
        const float value = calibration_chain<SoftChainValue>(scales, signal, response);
        const float line = interpolation_chain<SoftChainValue>(w, x0, x1, y0, y1);
        const float unit_value = calibration_chain<X87Extended>(scales, signal, response);
        const float unit_line = interpolation_chain<X87Extended>(w, x0, x1, y0, y1);
        const auto same = [](float chain, float unit) {
            return std::isnan(chain) ||
                   std::bit_cast<std::uint32_t>(chain) == std::bit_cast<std::uint32_t>(unit);
        };
        if (!(same(value, unit_value) && same(line, unit_line)) && ++differences <= 5)
            ADD_FAILURE() << "chain " << n;
        if (typical && (std::isnan(value) || std::isnan(line))) ++typical_marks;
    }
    EXPECT_EQ(differences, 0);
    EXPECT_LT(typical_marks, chains / 1000);
}

#endif  // __x86_64__

std::uint64_t multiply_modulo(std::uint64_t a, std::uint64_t b, std::uint64_t m) {
    return static_cast<std::uint64_t>(Wide{a} * b % m);
}

// 2^exponent modulo m, doubling step by step.
std::uint64_t power_of_two_modulo(int exponent, std::uint64_t m) {
    std::uint64_t result = 1 % m;
    for (int i = 0; i < exponent; ++i)
        result = static_cast<std::uint64_t>((Wide{result} << 1) % m);
    return result;
}

// Extended Euclid with the coefficients of a kept modulo m, for a and m coprime.
std::uint64_t inverse_modulo(std::uint64_t a, std::uint64_t m) {
    std::uint64_t r0 = m, r1 = a, s0 = 0, s1 = 1;
    while (r1 != 0) {
        const std::uint64_t q = r0 / r1;
        const std::uint64_t r2 = r0 - q * r1;
        const std::uint64_t taken = multiply_modulo(q % m, s1, m);
        const std::uint64_t s2 = s0 >= taken ? s0 - taken : s0 + (m - taken);
        r0 = r1;
        r1 = r2;
        s0 = s1;
        s1 = s2;
    }
    return s0;
}

// Quotients of significands whose remainder lies right at half the divisor or one off it: the
// 64-bit rounding of the quotient then turns on a comparison of the remainder with half the
// divisor, off by one on either side. For an odd divisor d and a dividend a below it, the
// remainder of a * 2^64 by d is r exactly when a = r / 2^64 modulo d. The expected result
// comes from a 128-bit integer division.
TEST(PreparedDivisor, QuotientsNextToA64BitTie) {
    std::mt19937_64 random(27);
    int rows = 0, up = 0;
    while (rows < 3000) {
        const std::uint64_t d = random() | top | 1;
        const std::uint64_t inverse = inverse_modulo(power_of_two_modulo(64, d), d);
        const std::uint64_t remainder = d / 2 + static_cast<std::uint64_t>(rows % 3) - 1;
        const std::uint64_t a = multiply_modulo(remainder, inverse, d);
        if ((a & top) == 0) continue;  // not a normal significand
        const Wide n = Wide{a} << 64;
        ASSERT_EQ(static_cast<std::uint64_t>(n % d), remainder);
        auto q = static_cast<std::uint64_t>(n / d);
        const bool round_up = 2 * Wide{remainder} > d;
        if (round_up && q == ~std::uint64_t{0}) continue;  // a carry into the exponent
        q += round_up ? 1 : 0;
        const int ea = static_cast<int>(random() % 200) - 100,
                  ed = static_cast<int>(random() % 200) - 100;
        const ExtendedBits dividend{static_cast<std::uint16_t>(bias + ea), a};
        const ExtendedBits divisor{static_cast<std::uint16_t>(0x8000 | (bias + ed)), d};
        const ExtendedBits expected{static_cast<std::uint16_t>(0x8000 | (bias + ea - ed - 1)), q};
        EXPECT_EQ(
            bits_of(divide_prepared(make<SoftExtended>(dividend), make<SoftExtended>(divisor))),
            expected)
            << describe(dividend) << " / " << describe(divisor);
        ExtendedBits chain;
        ASSERT_TRUE(
            chain_result([](auto x, auto y) { return x / typename decltype(x)::Divisor{y}; },
                         dividend, divisor, chain));
        EXPECT_EQ(chain, expected) << describe(dividend) << " / " << describe(divisor);
#if defined(__x86_64__)
        set_fp_environment();
        EXPECT_EQ(bits_of(make<X87Extended>(dividend) / make<X87Extended>(divisor)), expected);
#endif
        up += round_up ? 1 : 0;
        ++rows;
    }
    EXPECT_GT(up, rows / 4);  // both sides of the tie come up
    EXPECT_LT(up, rows * 3 / 4);
}

// Divisors of every kind made ready, and quotients at the ends of the normal range.
TEST(PreparedDivisor, EveryKindOfDivisorAndTheEndsOfTheRange) {
    constexpr ExtendedBits one{0x3FFF, top}, two{0x4000, top}, half{0x3FFE, top};
    constexpr ExtendedBits largest{0x7FFE, ~std::uint64_t{0}}, smallest_normal{0x0001, top};
    constexpr ExtendedBits zero{0, 0}, minus_zero{0x8000, 0}, infinity{0x7FFF, top};
    constexpr ExtendedBits default_nan{0xFFFF, top | top >> 1};
    constexpr ExtendedBits quiet_nan{0x7FFF, top | top >> 1 | 0x55};
    struct Case {
        ExtendedBits a, d, expected;
    };
    const Case cases[] = {
        {one, one, one},
        {two, {0x3FFF, ~std::uint64_t{0}}, {0x3FFF, top | 1}},  // 2 / (2 - 2^-63): up
        {{0x3FFF, ~std::uint64_t{0}}, {0x3FFF, ~std::uint64_t{0}}, one},
        {one, {0x4001, top | top >> 2}, {0x3FFC, 0xCCCCCCCCCCCCCCCD}},  // 1 / 5: up
        {{0x4001, top | top >> 2}, {0x4001, top | top >> 2}, one},
        {{0x4003, 0xF000000000000000}, {0x4001, top | top >> 2}, {0x4001, 0xC000000000000000}},
        {smallest_normal, one, smallest_normal},       // the smallest normal quotient
        {smallest_normal, two, {0x0000, top >> 1}},    // one below: subnormal
        {{0x0001, top | 1}, two, {0x0000, top >> 1}},  // subnormal: a tie, to even
        {largest, one, largest},                       // the largest finite quotient
        {largest, half, infinity},                     // one above: overflow
        {{0x7FFE, top}, {0x3FFE, ~std::uint64_t{0}}, {0x7FFE, top | 1}},
        {one, zero, infinity},
        {one, minus_zero, {0xFFFF, top}},
        {zero, zero, default_nan},
        {one, infinity, zero},
        {infinity, two, infinity},
        {one, {0x0000, 1}, infinity},  // the smallest subnormal divisor
        {{0x0000, 1}, {0x0000, 1}, one},
        {one, quiet_nan, quiet_nan},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bits_of(divide_prepared(make<SoftExtended>(c.a), make<SoftExtended>(c.d))),
                  c.expected)
            << describe(c.a) << " / " << describe(c.d);
        ExtendedBits chain;
        if (chain_result([](auto x, auto y) { return x / typename decltype(x)::Divisor{y}; }, c.a,
                         c.d, chain)) {
            EXPECT_EQ(chain, c.expected)
                << "chain form: " << describe(c.a) << " / " << describe(c.d);
        }
#if defined(__x86_64__)
        set_fp_environment();
        EXPECT_EQ(bits_of(make<X87Extended>(c.a) / make<X87Extended>(c.d)), c.expected)
            << "x87: " << describe(c.a) << " / " << describe(c.d);
#endif
    }
}

// The chain form's ends: a result just inside the normal range is a value, one outside it the
// mark, and a mark among the operands stays a mark through every later operation.
TEST(ChainForm, TheMarkAndTheEndsOfTheRange) {
    const auto value = [](ExtendedBits bits) {
        return SoftChainValue::from_extended(make<SoftExtended>(bits));
    };
    const auto is_mark = [](SoftChainValue x) {
        return std::isnan(round_to_single(x)) && x.to_extended().sign_exponent() == 0xFFFF;
    };
    const SoftChainValue one = value({0x3FFF, top}), two = value({0x4000, top});
    const SoftChainValue smallest_normal = value({0x0001, top});
    const SoftChainValue largest = value({0x7FFE, ~std::uint64_t{0}});
    const SoftChainValue mark = SoftChainValue(0.0f);
    const SoftChainDivisor by_two{two}, by_mark{mark}, by_one{one};
    EXPECT_EQ(bits_of((smallest_normal * one).to_extended()), (ExtendedBits{0x0001, top}));
    EXPECT_TRUE(is_mark(smallest_normal / by_two));
    EXPECT_TRUE(is_mark(largest * two));
    EXPECT_TRUE(is_mark(largest + largest));
    EXPECT_TRUE(is_mark(smallest_normal - value({0x0001, top | 1})));  // subnormal difference
    EXPECT_TRUE(is_mark(one - one));                                   // an exact zero
    EXPECT_EQ(bits_of((largest / by_one).to_extended()), (ExtendedBits{0x7FFE, ~std::uint64_t{0}}));
    for (const SoftChainValue x : {one, two, smallest_normal, largest, mark}) {
        EXPECT_TRUE(is_mark(x * mark) && is_mark(mark * x));
        EXPECT_TRUE(is_mark(x + mark) && is_mark(mark + x) && is_mark(x - mark) &&
                    is_mark(mark - x));
        EXPECT_TRUE(is_mark(x / by_mark) && is_mark(mark / SoftChainDivisor{x}));
    }
    // Singles that are no normal extended values of the short path: the mark.
    for (const float f : {0.0f, -0.0f, 1e-40f, INFINITY, NAN})
        EXPECT_TRUE(is_mark(SoftChainValue(f)));
    // A normal value whose single is subnormal: a NaN, and so the chain in full.
    EXPECT_TRUE(std::isnan(round_to_single(value({bias - 127, top}))));
    EXPECT_EQ(round_to_single(value({bias - 126, top})), 0x1p-126f);
}

}  // namespace
}  // namespace fluxcal::testing
