// SPDX-License-Identifier: BSD-3-Clause
// The shortest digits: worked values, the exact reference on the values where the interval is
// irregular or tiny, and a sample of all bit patterns against the C library.
#include "textout/shortest_digits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "textout/exact_shortest.h"
#include "textout/value_checks.h"

namespace fluxcal::testing {
namespace {

float from_bits(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

struct DigitsCase {
    float value;
    const char* digits;
    int exponent;
};

TEST(ShortestDigitsTable, WorkedValues) {
    const DigitsCase cases[] = {
        {1.0f, "1", 0},
        {0.1f, "1", -1},
        {656.3f, "6563", 2},
        {12345678.0f, "12345678", 7},
        {2.0f / 3.0f, "6666667", -1},
        {1.0f / 3.0f, "33333334", -1},
        {243.203125f, "24320313", 2},  // an exact tie, taken upwards
        {1234.5678f, "12345677", 3},
        {16777218.0f, "16777218", 7},
        {std::ldexp(1.0f, -20), "9536743", -7},
        {std::numeric_limits<float>::min(), "11754944", -38},
        {std::numeric_limits<float>::denorm_min(), "1", -45},
        {std::numeric_limits<float>::max(), "34028235", 38},
        {1.0e7f, "1", 7},
        {9999999.0f, "9999999", 6},
    };
    for (const DigitsCase& c : cases) {
        const ShortestDigits d = shortest_digits(c.value);
        EXPECT_EQ(d.text(), c.digits) << c.value;
        EXPECT_EQ(d.exponent, c.exponent) << c.value;
        const auto padding = static_cast<std::size_t>(ShortestDigits::room - d.count);
        EXPECT_EQ(std::string_view(d.digits + d.count, padding), std::string(padding, '0'))
            << c.value;
    }
}

// The digit count of floor(c * 2^q / 10^k), by exact comparison with powers of ten.
int exact_whole_part_length(std::uint32_t c, int q, int k) {
    int n = 1;
    while (exact_powers::power_of_ten_at_most(k + n, c, q))
        ++n;
    return n;
}

// Each binade's digit counts, which the search takes ahead of finding the digits, against exact
// arithmetic: the count at the binade's first significand, just below the threshold and at it.
TEST(BinadeScales, DigitCountsAgreeWithExactPowers) {
    for (int biased = 1; biased < binary32_exponent_count; ++biased) {
        const int q = biased - binary32_exponent_offset;
        const int k = floor_log10_pow2(q);
        const BinadeScale& binade = regular_scales[static_cast<std::size_t>(biased)];
        ASSERT_EQ(binade.length, exact_whole_part_length(binary32_hidden_bit, q, k)) << biased;
        const std::uint32_t threshold = binade.longer_from;
        ASSERT_EQ(exact_whole_part_length(threshold - 1, q, k), binade.length) << biased;
        if (threshold < 2 * binary32_hidden_bit) {
            ASSERT_EQ(exact_whole_part_length(threshold, q, k), binade.length + 1) << biased;
        }
    }
}

// The reference itself, on values whose answers are known by hand.
TEST(ShortestReference, AgreesWithHandCalculation) {
    EXPECT_EQ(exact_shortest_digits(243.203125f).digits, "24320313");
    EXPECT_EQ(exact_shortest_digits(1.0f).digits, "1");
    EXPECT_EQ(exact_shortest_digits(std::numeric_limits<float>::denorm_min()).exponent, -45);
    EXPECT_EQ(exact_shortest_digits(0.3f).digits, "3");
    EXPECT_EQ(exact_shortest_digits(std::numeric_limits<float>::max()).digits, "34028235");
}

void expect_matches_reference(float value) {
    const ShortestDigits ours = shortest_digits(value);
    const ExactDigits exact = exact_shortest_digits(value);
    ASSERT_EQ(ours.text(), exact.digits) << hex_bits(value);
    ASSERT_EQ(ours.exponent, exact.exponent) << hex_bits(value);
}

// Powers of two have the narrower gap below; their neighbours and each binade's ends too.
TEST(ShortestReference, BinadeEdges) {
    for (std::uint32_t biased = 0; biased < 255; ++biased) {
        const std::uint32_t start = biased << 23;
        for (std::uint32_t offset : {0u, 1u, 2u, 0x7FFFFEu, 0x7FFFFFu}) {
            if (start + offset == 0) continue;
            expect_matches_reference(from_bits(start + offset));
        }
    }
}

// The smallest subnormals, where the interval is as wide as the value itself.
TEST(ShortestReference, SmallestSubnormals) {
    for (std::uint32_t bits = 1; bits <= 3000; ++bits)
        expect_matches_reference(from_bits(bits));
}

// Values next to powers of ten, where the digit count changes.
TEST(ShortestReference, NeighboursOfPowersOfTen) {
    for (int k = -45; k <= 38; ++k) {
        const float near = std::nextafter(std::pow(10.0f, static_cast<float>(k)), 0.0f);
        float value = near;
        for (int step = 0; step < 5; ++step, value = std::nextafter(value, 1e38f)) {
            if (value > 0.0f && std::isfinite(value)) expect_matches_reference(value);
        }
    }
}

TEST(ShortestReference, RandomBitPatterns) {
    std::mt19937 random(20240601);
    for (int i = 0; i < 20000; ++i) {
        const float value = from_bits(random() % 0x7F800000u);
        if (value != 0.0f) expect_matches_reference(value);
    }
}

// A sample of the exhaustive check: read-back, length and ties against the C library.
TEST(ShortestSampled, ReadsBackAndMatchesLibrary) {
    std::mt19937 random(7);
    for (int i = 0; i < 2000000; ++i) {
        const float value = from_bits(static_cast<std::uint32_t>(random()));
        const std::string failure = check_free_real(value);
        ASSERT_EQ(failure, "");
    }
}

// A run of consecutive patterns holding many exact ties, all of which must go upwards.
TEST(ShortestSampled, DenseTies) {
    for (std::uint32_t bits = 0x4A600000u; bits < 0x4A600000u + 20000; ++bits) {
        ASSERT_EQ(check_free_real(from_bits(bits)), "");
    }
}

}  // namespace
}  // namespace fluxcal::testing
