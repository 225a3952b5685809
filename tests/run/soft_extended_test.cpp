// SPDX-License-Identifier: BSD-3-Clause
// The software extended format: against the x87 unit operation by operation and chain by chain
// (on x86-64), and everywhere against results worked out with integers: products and quotients
// next to single-precision midpoints, and the ends of the format.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "files/fp_environment.h"
#include "run/correction_chains.h"
#include "run/extended_operands.h"
#include "run/soft_extended.h"

#if defined(__x86_64__)
#include "run/x87_extended.h"
#endif

namespace fluxcal::testing {
namespace {

std::uint32_t single_bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

#if defined(__x86_64__)

constexpr long pairs_per_operation = 1'000'000;

TEST(SoftExtendedAgainstX87, EachOperationOnAMillionPairs) {
    set_fp_environment();
    const auto add = [](auto a, auto b) { return a + b; };
    const auto subtract = [](auto a, auto b) { return a - b; };
    const auto multiply = [](auto a, auto b) { return a * b; };
    const auto divide = [](auto a, auto b) { return a / b; };
    EXPECT_EQ(first_difference(add, 1, pairs_per_operation), "");
    EXPECT_EQ(first_difference(subtract, 2, pairs_per_operation), "");
    EXPECT_EQ(first_difference(multiply, 3, pairs_per_operation), "");
    EXPECT_EQ(first_difference(divide, 4, pairs_per_operation), "");
}

TEST(SoftExtendedAgainstX87, ComparisonsRoundingAndTruncation) {
    set_fp_environment();
    OperandSource source(5);
    long differences = 0;
    for (long n = 0; n < pairs_per_operation; ++n) {
        const ExtendedBits a = source.any();
        const ExtendedBits b = source.partner(a);
        const SoftExtended sa = make<SoftExtended>(a), sb = make<SoftExtended>(b);
        const X87Extended ha = make<X87Extended>(a), hb = make<X87Extended>(b);
        const bool same = (sa < sb) == (ha < hb) && (sa <= sb) == (ha <= hb) &&
                          (sa > sb) == (ha > hb) && (sa >= sb) == (ha >= hb) &&
                          (sa == sb) == (ha == hb) && (sa != sb) == (ha != hb) &&
                          single_bits(round_to_single(sa)) == single_bits(round_to_single(ha)) &&
                          truncate_to_int32(sa) == truncate_to_int32(ha);
        if (!same && ++differences <= 5) ADD_FAILURE() << describe(a) << " " << describe(b);
    }
    EXPECT_EQ(differences, 0);
}

TEST(SoftExtendedAgainstX87, ExactConversionOfEverySingleKind) {
    set_fp_environment();
    std::mt19937_64 random(6);
    long differences = 0;
    for (long n = 0; n < pairs_per_operation; ++n) {
        const auto value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (bits_of(SoftExtended{value}) != bits_of(X87Extended{value}) && ++differences <= 5)
            ADD_FAILURE() << std::hex << single_bits(value);
    }
    EXPECT_EQ(differences, 0);
}

// The run's two chains with operands from its own ranges and from anywhere in single precision.
TEST(SoftExtendedAgainstX87, ChainsOfTheRunsShapes) {
    set_fp_environment();
    std::mt19937_64 random(7);
    long differences = 0;
    for (long n = 0; n < 200'000; ++n) {
        const bool typical = n % 2 == 0;
        const auto [scales, signal, response, w, x0, x1, y0, y1] =
            chain_operands(random, typical, 0);
        const float soft_value = calibration_chain<SoftExtended>(scales, signal, response);
        const float unit_value = calibration_chain<X87Extended>(scales, signal, response);
        const float soft_line = interpolation_chain<SoftExtended>(w, x0, x1, y0, y1);
        const float unit_line = interpolation_chain<X87Extended>(w, x0, x1, y0, y1);
        if ((single_bits(soft_value) != single_bits(unit_value) ||
             single_bits(soft_line) != single_bits(unit_line)) &&
            ++differences <= 5) {
            ADD_FAILURE() << "chain " << n << std::hex << ": " << single_bits(soft_value) << " "
                          << single_bits(unit_value) << ", " << single_bits(soft_line) << " "
                          << single_bits(unit_line);
        }
    }
    EXPECT_EQ(differences, 0);
}

#endif  // __x86_64__

// A 64-bit significand rounded to 24 bits, to nearest with ties to even.
std::uint64_t round_to_24_bits(std::uint64_t significand) {
    const std::uint64_t kept = significand >> 40;
    const std::uint64_t rest = significand & ((std::uint64_t{1} << 40) - 1);
    const std::uint64_t half = std::uint64_t{1} << 39;
    return kept + (rest > half || (rest == half && (kept & 1) != 0) ? 1 : 0);
}

std::uint64_t distance(Wide a, Wide b) {
    return static_cast<std::uint64_t>(a > b ? a - b : b - a);
}

// An operation whose exact result lies within one 64-bit rounding of a single-precision midpoint:
// its 64-bit rounding is the midpoint itself (offset 0), or one or two 64-bit steps below or
// above it, so that the 64-bit rounding alone decides the single-precision result.
struct MidpointRow {
    char operation;
    ExtendedBits a;
    ExtendedBits b;
    int offset;
    float expected;
};

std::vector<MidpointRow> midpoint_rows(std::uint64_t seed, int count) {
    std::mt19937_64 random(seed);
    std::vector<MidpointRow> rows;
    while (static_cast<int>(rows.size()) < count) {
        const int offset = static_cast<int>(rows.size() % 5) - 2;
        const std::uint64_t midpoint = (std::uint64_t{1} << 24) | (random() & 0xFFFFFF) | 1;
        const std::uint64_t target = (midpoint << 39) + static_cast<std::uint64_t>(offset);
        const char operation = rows.size() % 10 < 5 ? '*' : '/';
        const std::uint64_t given = random() | top;
        std::uint64_t other;
        int scale;  // the exact result is about target * 2^scale times a * b or a / b
        bool fits;
        if (operation == '*') {
            // b = target * 2^scale / a, with scale 64 or 63 so that b has 64 bits.
            scale = target < given ? 64 : 63;
            const Wide wanted = Wide{target} << scale;
            other = static_cast<std::uint64_t>((wanted + given / 2) / given);
            fits = distance(Wide{given} * other, wanted) < (std::uint64_t{1} << (scale - 1));
        } else {
            // a = target * b / 2^scale: the quotient a / b is target * 2^-scale.
            const Wide product = Wide{target} * given;
            scale = (product >> 63) + 1 < (Wide{1} << 64) ? 63 : 64;
            const Wide rounded = (product + (Wide{1} << (scale - 1))) >> scale;
            if (rounded >> 64 != 0) continue;
            other = static_cast<std::uint64_t>(rounded);
            fits = distance(Wide{other} << scale, product) < given / 2;
        }
        if (!fits || (other & top) == 0) continue;
        const int ea = static_cast<int>(random() % 61) - 30;
        const int eb = static_cast<int>(random() % 61) - 30;
        const bool negative = (random() & 1) != 0;
        const std::uint16_t sign = negative ? 0x8000 : 0;
        MidpointRow row{operation, {}, {}, offset, 0.0f};
        int exponent;  // of the result's 64-bit rounding, target * 2^exponent
        if (operation == '*') {
            row.a = {static_cast<std::uint16_t>(sign | (bias + ea)), given};
            row.b = {static_cast<std::uint16_t>(bias + eb), other};
            exponent = scale + ea + eb - 126;
        } else {
            row.a = {static_cast<std::uint16_t>(sign | (bias + ea)), other};
            row.b = {static_cast<std::uint16_t>(bias + eb), given};
            exponent = ea - eb - scale;
        }
        const float magnitude =
            std::ldexp(static_cast<float>(round_to_24_bits(target)), exponent + 40);
        row.expected = negative ? -magnitude : magnitude;
        rows.push_back(row);
    }
    return rows;
}

template <class E>
float rounded_result(const MidpointRow& row) {
    const E a = make<E>(row.a);
    const E b = make<E>(row.b);
    return round_to_single(row.operation == '*' ? a * b : a / b);
}

// The same operation with a wider significand (binary128) and with binary64, which round the
// exact result elsewhere: the rows must tell both from the 64-bit format.
#if defined(__x86_64__)
using Binary128 = __float128;
#define FLUXCAL_HAVE_BINARY128 1
#elif LDBL_MANT_DIG == 113
using Binary128 = long double;
#define FLUXCAL_HAVE_BINARY128 1
#endif

#ifdef FLUXCAL_HAVE_BINARY128
Binary128 binary128_of(ExtendedBits bits) {
    const Wide encoding = (Wide{bits.sign_exponent} << 112) | (Wide{bits.significand & ~top} << 49);
    Binary128 value;
    static_assert(sizeof value == sizeof encoding);
    std::memcpy(&value, &encoding, sizeof value);
    return value;
}

float in_binary128(const MidpointRow& row) {
    const Binary128 a = binary128_of(row.a);
    const Binary128 b = binary128_of(row.b);
    return static_cast<float>(row.operation == '*' ? a * b : a / b);
}
#endif

double binary64_of(ExtendedBits bits) {
    const double magnitude = std::ldexp(static_cast<double>(bits.significand),
                                        (bits.sign_exponent & 0x7FFF) - bias - 63);
    return (bits.sign_exponent & 0x8000) != 0 ? -magnitude : magnitude;
}

float in_binary64(const MidpointRow& row) {
    const double a = binary64_of(row.a);
    const double b = binary64_of(row.b);
    return static_cast<float>(row.operation == '*' ? a * b : a / b);
}

TEST(SoftExtendedMidpoints, ProductsAndQuotientsNextToSingleMidpoints) {
    const std::vector<MidpointRow> rows = midpoint_rows(8, 20'000);
    int on_midpoint = 0, binary64_differs = 0;
#ifdef FLUXCAL_HAVE_BINARY128
    int wider_differs = 0;
#endif
    for (const MidpointRow& row : rows) {
        const std::uint32_t expected = single_bits(row.expected);
        ASSERT_EQ(single_bits(rounded_result<SoftExtended>(row)), expected)
            << row.operation << " " << describe(row.a) << " " << describe(row.b) << " offset "
            << row.offset;
#if defined(__x86_64__)
        ASSERT_EQ(single_bits(rounded_result<X87Extended>(row)), expected)
            << row.operation << " " << describe(row.a) << " " << describe(row.b);
#endif
        if (row.offset == 0) {
            ++on_midpoint;
#ifdef FLUXCAL_HAVE_BINARY128
            if (single_bits(in_binary128(row)) != expected) ++wider_differs;
#endif
        }
        if (single_bits(in_binary64(row)) != expected) ++binary64_differs;
    }
#ifdef FLUXCAL_HAVE_BINARY128
    // On a midpoint the 64-bit rounding ties to even; the wider one sees which side the exact
    // result lies on, about half the time the other one.
    EXPECT_GT(wider_differs, on_midpoint / 4);
#endif
    EXPECT_GT(binary64_differs, static_cast<int>(rows.size()) / 4);
}

// The encoding of a positive integer, exactly.
ExtendedBits integer_bits(std::uint64_t n) {
    const int shift = std::countl_zero(n);
    return {static_cast<std::uint16_t>(bias + 63 - shift), n << shift};
}

// Quotients with no remainder, where the estimate of the last bits of a quotient lands on an
// integer: b * c / b is c itself, not a bit above or below it.
TEST(SoftExtendedQuotients, ExactQuotientsComeOutExact) {
    std::mt19937_64 random(9);
    long differences = 0;
    for (int n = 0; n < 200'000; ++n) {
        const std::uint64_t c = 3 + 2 * (random() % 7);                    // 3 to 15, odd
        const std::uint64_t b = (random() >> 4) | std::uint64_t{1} << 59;  // b * c below 2^64
        const ExtendedBits a_bits = integer_bits(b * c), b_bits = integer_bits(b);
        const ExtendedBits quotient =
            bits_of(make<SoftExtended>(a_bits) / make<SoftExtended>(b_bits));
        if (quotient != integer_bits(c) && ++differences <= 5)
            ADD_FAILURE() << describe(a_bits) << " / " << describe(b_bits) << ": "
                          << describe(quotient);
    }
    EXPECT_EQ(differences, 0);
}

// Hand-made cases at the ends of the format, with their exact results.
constexpr ExtendedBits one{0x3FFF, top};
constexpr ExtendedBits two{0x4000, top};
constexpr ExtendedBits one_and_half{0x3FFF, top | top >> 1};
constexpr ExtendedBits largest{0x7FFE, ~std::uint64_t{0}};
constexpr ExtendedBits smallest_normal{0x0001, top};
constexpr ExtendedBits largest_subnormal{0x0000, ~top};
constexpr ExtendedBits smallest{0x0000, 1};
constexpr ExtendedBits zero{0x0000, 0};
constexpr ExtendedBits minus_zero{0x8000, 0};
constexpr ExtendedBits infinity{0x7FFF, top};
constexpr ExtendedBits minus_infinity{0xFFFF, top};
constexpr ExtendedBits default_nan{0xFFFF, top | top >> 1};
constexpr ExtendedBits quiet_nan{0x7FFF, top | top >> 1 | 0x1234};
constexpr ExtendedBits signalling_nan{0x7FFF, top | 0x1234};

ExtendedBits negated(ExtendedBits x) {
    return {static_cast<std::uint16_t>(x.sign_exponent ^ 0x8000), x.significand};
}

template <class E>
ExtendedBits apply(char operation, ExtendedBits a, ExtendedBits b) {
    const E x = make<E>(a), y = make<E>(b);
    switch (operation) {
        case '+':
            return bits_of(x + y);
        case '-':
            return bits_of(x - y);
        case '*':
            return bits_of(x * y);
        default:
            return bits_of(x / y);
    }
}

TEST(SoftExtendedEnds, LargestSmallestZerosInfinitiesNaNs) {
    struct Case {
        char operation;
        ExtendedBits a, b, expected;
    };
    const Case cases[] = {
        {'+', largest, largest, infinity},
        {'*', negated(largest), two, minus_infinity},
        {'/', largest, smallest, infinity},
        {'+', largest, one, largest},
        {'/', smallest, two, zero},                      // half the smallest: ties to even, 0
        {'*', smallest, one_and_half, {0x0000, 2}},      // 1.5 steps: ties to even, 2
        {'*', negated(smallest), smallest, minus_zero},  // underflows to a signed zero
        {'/', smallest, largest, zero},
        {'-', smallest_normal, smallest, largest_subnormal},
        {'+', largest_subnormal, smallest, smallest_normal},
        {'/', smallest_normal, two, {0x0000, top >> 1}},
        {'*', largest_subnormal, two, {0x0001, ~std::uint64_t{0} - 1}},
        {'/', one, zero, infinity},
        {'/', negated(one), zero, minus_infinity},
        {'/', one, minus_zero, minus_infinity},
        {'/', zero, zero, default_nan},
        {'/', infinity, minus_infinity, default_nan},
        {'-', infinity, infinity, default_nan},
        {'*', zero, minus_infinity, default_nan},
        {'/', one, minus_infinity, minus_zero},
        {'*', zero, negated(one), minus_zero},
        {'+', minus_zero, minus_zero, minus_zero},
        {'+', minus_zero, zero, zero},
        {'-', minus_zero, zero, minus_zero},
        {'-', one, one, zero},
        {'+', minus_zero, smallest, smallest},
        {'+', quiet_nan, one, quiet_nan},
        {'*', one, signalling_nan, {0x7FFF, top | top >> 1 | 0x1234}},
        {'-', signalling_nan, quiet_nan, quiet_nan},      // the quiet one before the signalling one
        {'+', negated(quiet_nan), quiet_nan, quiet_nan},  // a tie goes to the positive one
        {'/', infinity, zero, infinity},
        // Normal operands whose results leave the normal range, or only just stay in it.
        {'-', {0x0002, top}, {0x0001, top}, smallest_normal},
        {'-', {0x0002, top}, {0x0001, ~std::uint64_t{0}}, smallest},
        {'-', {0x0002, top}, {0x0001, top | 1}, largest_subnormal},
        {'*', {0x2000, top}, {0x2000, top}, smallest_normal},
        {'*', {0x1FFF, top}, {0x2000, top}, {0x0000, top >> 1}},
        {'*', smallest_normal, {0x3FFE, top}, {0x0000, top >> 1}},
        {'/', largest, {0x3FFE, top}, infinity},
        {'/', {0x2000, top}, {0x5FFE, top}, smallest_normal},
        {'/', {0x2000, top}, {0x5FFF, top}, {0x0000, top >> 1}},
        // The largest value less an ulp, plus 1.5 ulps: a tie that rounds up out of the range.
        {'+', {0x7FFE, ~std::uint64_t{1}}, {0x7FBF, top | top >> 1}, infinity},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(apply<SoftExtended>(c.operation, c.a, c.b), c.expected)
            << describe(c.a) << " " << c.operation << " " << describe(c.b);
#if defined(__x86_64__)
        set_fp_environment();
        EXPECT_EQ(apply<X87Extended>(c.operation, c.a, c.b), c.expected)
            << "x87: " << describe(c.a) << " " << c.operation << " " << describe(c.b);
#endif
    }
}

TEST(SoftExtendedEnds, RoundingToSingleAtItsEnds) {
    const std::pair<ExtendedBits, std::uint32_t> cases[] = {
        {{bias - 150, top}, 0x00000000},      // half the smallest single: even
        {{bias - 150, top | 1}, 0x00000001},  // just above it
        {{0x8000 | (bias - 150), top | 1}, 0x80000001},
        {{bias - 149, top | top >> 1}, 0x00000002},     // 1.5 times the smallest: even
        {{bias - 127, ~std::uint64_t{0}}, 0x00800000},  // up into the smallest normal
        {{bias - 127, top | top >> 1}, 0x00600000},     // a subnormal single, exactly
        {{bias - 126, top}, 0x00800000},                // the smallest normal single
        {{bias - 126, ~std::uint64_t{0}}, 0x01000000},  // rounded up to twice that
        {{bias - 200, top}, 0x00000000},
        {{0x8000 | (bias - 200), top}, 0x80000000},
        {smallest, 0x00000000},
        {{bias + 127, ~std::uint64_t{0} << 40}, 0x7F7FFFFF},  // the largest single, exactly
        {{bias + 127, (~std::uint64_t{0} << 40) | (std::uint64_t{1} << 39)}, 0x7F800000},
        {{bias + 127, (~std::uint64_t{0} << 40) | ((std::uint64_t{1} << 39) - 1)}, 0x7F7FFFFF},
        {{bias + 128, top}, 0x7F800000},
        {negated(largest), 0xFF800000},
        {{bias, top | std::uint64_t{1} << 39}, 0x3F800000},      // 1 + 2^-24: even, 1
        {{bias, top | std::uint64_t{1} << 39 | 1}, 0x3F800001},  // just above: up
        {{bias, top | std::uint64_t{3} << 39}, 0x3F800002},      // 1 + 3 * 2^-24: even, up
        {minus_zero, 0x80000000},
        {minus_infinity, 0xFF800000},
        {default_nan, 0xFFC00000},
        {{0x7FFF, top | top >> 1 | std::uint64_t{1} << 40}, 0x7FC00001},
        {{0xFFFF, top | std::uint64_t{1} << 61}, 0xFFE00000},  // signalling, made quiet
    };
    for (const auto& [bits, expected] : cases) {
        EXPECT_EQ(single_bits(round_to_single(make<SoftExtended>(bits))), expected)
            << describe(bits);
#if defined(__x86_64__)
        set_fp_environment();
        EXPECT_EQ(single_bits(round_to_single(make<X87Extended>(bits))), expected)
            << "x87: " << describe(bits);
#endif
    }
}

// Operations on single-precision operands, as the run makes them from what it reads ("nan" reads
// as a signalling NaN). Entering the format makes a signalling NaN quiet, its payload kept, so two
// NaN operands are two quiet ones: the one with the larger significand passes on, the positive one
// on a tie, and a subtraction keeps the NaN's own sign.
template <class E>
ExtendedBits apply_to_singles(char operation, float a, float b) {
    switch (operation) {
        case 'd':
            return bits_of(E::difference(a, b));
        case '+':
            return bits_of(E{a} + E{b});
        case '*':
            return bits_of(E{a} * E{b});
        case '/':
            return bits_of(E{a} / E{b});
        default:  // by a divisor made ready
            return bits_of(E{a} / typename E::Divisor{E{b}});
    }
}

constexpr float single(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// The extended form of a single NaN's fraction, made quiet.
constexpr std::uint64_t quiet_significand(std::uint32_t fraction) {
    return top | top >> 1 | std::uint64_t{fraction} << 40;
}

TEST(ExtendedNaNs, SingleOperandsSignallingAndQuiet) {
    struct Case {
        char operation;
        std::uint32_t a, b;
        ExtendedBits expected;
    };
    const Case cases[] = {
        {'d', 0x7F800001, 0x3F800000, {0x7FFF, quiet_significand(1)}},
        {'d', 0x3F800000, 0xFF800001, {0xFFFF, quiet_significand(1)}},
        // Both signalling: the larger fraction wins after both are made quiet.
        {'d', 0x7F800001, 0xFFBFFFFF, {0xFFFF, quiet_significand(0x3FFFFF)}},
        {'d', 0xFFBFFFFF, 0x7F800001, {0xFFFF, quiet_significand(0x3FFFFF)}},
        // A signalling NaN of larger payload beats a quiet one: both are quiet by then.
        {'d', 0x7FC00000, 0x7F800001, {0x7FFF, quiet_significand(0x400001)}},
        {'+', 0xFFC00001, 0x7F800002, {0x7FFF, quiet_significand(0x400002)}},
        {'*', 0x7F800002, 0xFFC00001, {0x7FFF, quiet_significand(0x400002)}},
        {'/', 0x7FA00000, 0x7FC00000, {0x7FFF, quiet_significand(0x600000)}},
        {'p', 0x00000001, 0xFF800003, {0xFFFF, quiet_significand(3)}},
        {'p', 0x7F800005, 0x7F800004, {0x7FFF, quiet_significand(5)}},
        // Equal significands: the positive one.
        {'d', 0xFF800001, 0x7F800001, {0x7FFF, quiet_significand(1)}},
        {'*', 0xFFC00000, 0x7FC00000, {0x7FFF, quiet_significand(0x400000)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(apply_to_singles<SoftExtended>(c.operation, single(c.a), single(c.b)), c.expected)
            << c.operation << " " << std::hex << c.a << " " << c.b;
#if defined(__x86_64__)
        set_fp_environment();
        EXPECT_EQ(apply_to_singles<X87Extended>(c.operation, single(c.a), single(c.b)), c.expected)
            << "x87: " << c.operation << " " << std::hex << c.a << " " << c.b;
#endif
    }
}

#if defined(__x86_64__)
// Every pair of a set of signalling and quiet NaNs of both signs and various payloads, and of the
// other kinds of value, in every operation and as the two operands of the run's first subtraction
// in each chain (where the compiler may take a single-precision operand straight from memory):
// the same bits from both types.
TEST(ExtendedNaNs, EveryOperationOnSingleNaNsAgainstX87) {
    set_fp_environment();
    const std::uint32_t operands[] = {
        0x7F800001, 0xFF800001, 0x7FBFFFFF, 0xFFBFFFFF, 0x7F812345, 0xFFA00000,
        0x7FC00000, 0xFFC00000, 0x7FC00001, 0xFFFFFFFF, 0x7FE54321, 0x3F800000,
        0x80000000, 0x7F800000, 0xFF800000, 0x00000001, 0x7F7FFFFF,
    };
    int differences = 0;
    for (const std::uint32_t a : operands) {
        for (const std::uint32_t b : operands) {
            for (const char operation : {'d', '+', '*', '/', 'p'}) {
                const ExtendedBits soft =
                    apply_to_singles<SoftExtended>(operation, single(a), single(b));
                const ExtendedBits unit =
                    apply_to_singles<X87Extended>(operation, single(a), single(b));
                if (soft != unit && ++differences <= 5)
                    ADD_FAILURE() << operation << " " << std::hex << a << " " << b << ": software "
                                  << describe(soft) << ", x87 " << describe(unit);
            }
            const CorrectionScales scales{single(b), 1.0f, 1.0f, 1.0f, 1.0f};
            const float soft_value = calibration_chain<SoftExtended>(scales, single(a), 1.0f);
            const float unit_value = calibration_chain<X87Extended>(scales, single(a), 1.0f);
            const float soft_line =
                interpolation_chain<SoftExtended>(single(a), single(b), 5.0f, 1.0f, 2.0f);
            const float unit_line =
                interpolation_chain<X87Extended>(single(a), single(b), 5.0f, 1.0f, 2.0f);
            if ((single_bits(soft_value) != single_bits(unit_value) ||
                 single_bits(soft_line) != single_bits(unit_line)) &&
                ++differences <= 5)
                ADD_FAILURE() << "chains " << std::hex << a << " " << b;
        }
    }
    EXPECT_EQ(differences, 0);
}
#endif

TEST(SoftExtendedEnds, ComparisonsOfZerosInfinitiesAndNaNs) {
    const SoftExtended z = make<SoftExtended>(zero), mz = make<SoftExtended>(minus_zero);
    const SoftExtended nan = make<SoftExtended>(quiet_nan), inf = make<SoftExtended>(infinity);
    const SoftExtended tiny = make<SoftExtended>(smallest), big = make<SoftExtended>(largest);
    EXPECT_TRUE(z == mz && !(z < mz) && z <= mz);
    EXPECT_TRUE(!(nan == nan) && nan != nan && !(nan < inf) && !(nan >= inf));
    EXPECT_TRUE(mz < tiny && tiny < big && big < inf);
    EXPECT_TRUE(make<SoftExtended>(negated(largest)) < make<SoftExtended>(negated(smallest)));
    EXPECT_TRUE(make<SoftExtended>(minus_infinity) < make<SoftExtended>(negated(largest)));
}

}  // namespace
}  // namespace fluxcal::testing
