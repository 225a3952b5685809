// SPDX-License-Identifier: BSD-3-Clause
// The pair of 64-bit words that stands for an unsigned 128-bit integer where the compiler has
// none: hand-worked values at the carries and the ends everywhere, and against the compiler's
// own type, operation by operation, where there is one.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "files/uint128.h"

namespace fluxcal::testing {
namespace {

using Pair = PairUint128;

// All 64 bits set, 2^64 - 1: adding 1 to a low word holding it must carry into the high word.
constexpr std::uint64_t ones = ~std::uint64_t{0};
constexpr std::uint64_t top = std::uint64_t{1} << 63;

// Takes the high word first, so words(1, 0) is 2^64 and words(0, 1) is 1.
constexpr Pair words(std::uint64_t high, std::uint64_t low) {
    return Pair::from_words(high, low);
}

// The digit writers' tables are computed with the type at compile time.
static_assert(Pair::product(ones, ones) == words(ones - 1, 1));
// 2^64 = 3 * 0x5555555555555555 + 1, so the quotient fits the low word although the dividend does
// not.
static_assert(words(1, 0) / 3 == Pair{0x5555555555555555});

TEST(PairUint128, CarriesAndEnds) {
    // (2^64 - 1)^2 = 2^128 - 2^65 + 1; (2^64 + 1)^2 = 2^128 + 2^65 + 1, less 2^128.
    EXPECT_EQ(Pair::product(ones, ones), words(ones - 1, 1));
    EXPECT_EQ(Pair{ones} * ones, words(ones - 1, 1));
    EXPECT_EQ(words(1, 1) * words(1, 1), words(2, 1));
    EXPECT_EQ(Pair::product(top, 2), words(1, 0));
    EXPECT_EQ(Pair::product(0xFFFFFFFF, 0xFFFFFFFF), Pair{0xFFFFFFFE00000001});
    // 0x123456789ABCDEF0 * 0x0FEDCBA987654321, worked out in 32-bit columns.
    EXPECT_EQ(Pair::product(0x123456789ABCDEF0, 0x0FEDCBA987654321),
              words(0x0121FA00AD77D742, 0x2236D88FE5618CF0));
    EXPECT_EQ(words(0, ones) + 1, words(1, 0));
    EXPECT_EQ(words(1, 0) - 1, words(0, ones));
    // Arithmetic wraps modulo 2^128, as a built-in unsigned type does: the borrow runs through
    // both words here, and the carry out of the top is dropped in the sum below.
    EXPECT_EQ(Pair{0} - 1, words(ones, ones));
    EXPECT_EQ(words(ones, ones) + words(0, 1), Pair{0});
    EXPECT_EQ(~words(top, 1), words(top - 1, ones - 1));
    // By word, 0xF0 & 0x3C = 0x30 and 0x0F & 0x3C = 0x0C; the OR then sets bit 0 of the high word,
    // giving 0x31.
    EXPECT_EQ((words(0xF0, 0x0F) & words(0x3C, 0x3C)) | words(1, 0), words(0x31, 0x0C));
    EXPECT_EQ(words(0xF0, 0x0F) ^ words(0xFF, 0xFF), words(0x0F, 0xF0));
}

TEST(PairUint128, ShiftsAcrossTheWords) {
    const Pair x = words(0x0123456789ABCDEF, 0xFEDCBA9876543210);
    // A count of 0 is an edge of its own: moving bits between the words by 64 - count would shift
    // a 64-bit word by 64, which C++ leaves undefined.
    EXPECT_EQ(x << 0, x);
    EXPECT_EQ(x >> 0, x);
    EXPECT_EQ(x << 4, words(0x123456789ABCDEFF, 0xEDCBA98765432100));
    EXPECT_EQ(x >> 4, words(0x00123456789ABCDE, 0xFFEDCBA987654321));
    EXPECT_EQ(x << 64, words(0xFEDCBA9876543210, 0));
    EXPECT_EQ(x >> 64, Pair{0x0123456789ABCDEF});
    EXPECT_EQ(x << 68, words(0xEDCBA98765432100, 0));
    // Counts above 64 drop one word whole and shift the other by the rest: 72 - 64 = 8 bits, two
    // hex digits off the high word.
    EXPECT_EQ(x >> 72, Pair{0x000123456789ABCD});
    EXPECT_EQ(x << 127, Pair{0});
    EXPECT_EQ(words(1, 0) << 63, words(top, 0));
    EXPECT_EQ(words(top, 0) >> 127, Pair{1});
}

TEST(PairUint128, DivisionAndComparison) {
    struct Case {
        Pair n, d, quotient, remainder;
    };
    // The third row rests on 2^128 - 1 = (2^64 - 1)(2^64 + 1). In the sixth the dividend is one
    // below the divisor, so the quotient is 0 and the dividend comes back as the remainder.
    const Case cases[] = {
        {words(1, 0), 3, 0x5555555555555555, 1},
        {words(ones - 1, 1), ones, ones, 0},
        {words(ones, ones), ones, words(1, 1), 0},
        {words(ones, ones), words(top, 0), 1, words(top - 1, ones)},  // a divisor of 2^127
        {words(ones, ones), words(ones, ones), 1, 0},
        {words(5, 7), words(5, 8), 0, words(5, 7)},
        {1000, 7, 142, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.n / c.d, c.quotient) << c.n.high() << ":" << c.n.low();
        EXPECT_EQ(c.n % c.d, c.remainder) << c.n.high() << ":" << c.n.low();
    }
    // The high words decide, even against a larger low word; the low words count only when the
    // high ones are equal.
    EXPECT_LT(words(0, ones), words(1, 0));
    EXPECT_GT(words(2, 0), words(1, ones));
    EXPECT_LT(words(1, 1), words(1, 2));
    EXPECT_NE(words(1, 0), Pair{1});
    EXPECT_EQ(static_cast<std::uint32_t>(words(7, 0x1234567890)), 0x34567890u);
    // The low word is zero here, so a test of that word alone would give false.
    EXPECT_TRUE(static_cast<bool>(words(1, 0)));
    EXPECT_FALSE(static_cast<bool>(Pair{0}));
}

// Operands with the patterns that carry: small ones, runs of ones, one word zero.
std::vector<Pair> mixed_operands(std::uint64_t seed, int count) {
    // The fixed seed gives the same operands on every run, so an index printed by a failure can be
    // reproduced.
    std::mt19937_64 random(seed);
    std::vector<Pair> operands;
    for (int n = 0; n < count; ++n) {
        const std::uint64_t high = random(), low = random();
        switch (n % 5) {
            case 0:
                operands.push_back(words(high, low));
                break;
            case 1:
                // The count stays within 0 to 63, as a shift by 64 would be undefined; the result
                // may be zero, which callers that divide must handle.
                operands.push_back(low >> (random() % 64));
                break;
            case 2:
                operands.push_back(words(ones >> (random() % 64), ones));
                break;
            case 3:
                operands.push_back(words(high, 0));
                break;
            default:
                operands.push_back(words(high >> (random() % 64), low));
        }
    }
    return operands;
}

// Quotient and remainder make the dividend again, the remainder below the divisor.
TEST(PairUint128, DivisionMakesTheDividendAgain) {
    const std::vector<Pair> operands = mixed_operands(41, 4000);
    for (std::size_t i = 0; i + 1 < operands.size(); i += 2) {
        // A zero divisor is replaced by 1, so the pair is still checked.
        const Pair n = operands[i], d = operands[i + 1] == 0 ? Pair{1} : operands[i + 1];
        const Pair q = n / d, r = n % d;
        ASSERT_LT(r, d) << i;
        ASSERT_EQ(q * d + r, n) << i;
    }
}

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 Native;

Native native(Pair x) {
    // Widened before the shift, since shifting a 64-bit value by 64 is undefined.
    return (Native{x.high()} << 64) | x.low();
}

TEST(PairUint128, EachOperationAgainstTheCompilersType) {
    const std::vector<Pair> operands = mixed_operands(42, 20000);
    // Steps by one, so neighbouring pairs overlap and each operand between the first and the last
    // serves on both sides.
    for (std::size_t i = 0; i + 1 < operands.size(); ++i) {
        const Pair a = operands[i], b = operands[i + 1];
        const Native x = native(a), y = native(b);
        // Kept to 0 to 127, the range in which the native shift is defined. An all-ones low word
        // gives 127 and a zero one gives 0, so both ends are reached.
        const int count = static_cast<int>(b.low() % 128);
        ASSERT_EQ(native(a + b), x + y) << i;
        ASSERT_EQ(native(a - b), x - y) << i;
        ASSERT_EQ(native(a * b), x * y) << i;
        ASSERT_EQ(native(Pair::product(a.low(), b.low())), Native{a.low()} * b.low()) << i;
        ASSERT_EQ(native(a << count), x << count) << i;
        ASSERT_EQ(native(a >> count), x >> count) << i;
        ASSERT_EQ(native(a & b), x & y) << i;
        ASSERT_EQ(native(a | b), x | y) << i;
        ASSERT_EQ(native(a ^ b), x ^ y) << i;
        ASSERT_EQ(a < b, x < y) << i;
        ASSERT_EQ(a == b, x == y) << i;
        if (y != 0) {
            ASSERT_EQ(native(a / b), x / y) << i;
            ASSERT_EQ(native(a % b), x % y) << i;
        }
    }
}
#endif

}  // namespace
}  // namespace fluxcal::testing
