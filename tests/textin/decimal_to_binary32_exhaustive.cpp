// SPDX-License-Identifier: BSD-3-Clause
// Long checks of the conversion, run under the exhaustive label: every binary32 read back from
// its shortest digits, the midpoints above a wide sample of them, and fifty million seeded texts
// against the C library's strtof.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "exact_decimal.h"
#include "random_decimal.h"
#include "textin/decimal_to_binary32.h"

namespace fluxcal::testing {
namespace {

std::uint32_t bits_of(std::string_view text) {
    return std::bit_cast<std::uint32_t>(decimal_to_binary32(text));
}

// std::to_chars writes the shortest digits that read back to the value; its scientific form
// always gives the exponent a sign, as the reader does.
TEST(DecimalExhaustive, EveryBinary32ReadsBackFromItsShortestDigits) {
    char text[64];
    text[0] = '-';
    int failures = 0;
    for (std::uint64_t bits = 0; bits < 0x7F800000u && failures < 10; ++bits) {
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        const auto written =
            std::to_chars(text + 1, text + sizeof text, value, std::chars_format::scientific);
        const std::string_view positive(text + 1, static_cast<std::size_t>(written.ptr - text - 1));
        const std::string_view negative(text, positive.size() + 1);
        if (bits_of(positive) != bits || bits_of(negative) != (bits | 0x80000000u)) {
            ++failures;
            ADD_FAILURE() << positive;
        }
    }
}

TEST(DecimalExhaustive, MidpointsOfEvery257thBinary32) {
    int failures = 0;
    for (std::uint32_t bits = 0; bits < 0x7F800000u && failures < 10; bits += 257) {
        const std::string tie = midpoint_text(bits);
        const bool right = bits_of(tie) == even_neighbour(bits) &&
                           bits_of(just_above(tie, 1)) == bits + 1 &&
                           bits_of(just_below(tie, 1)) == bits;
        if (!right) {
            ++failures;
            ADD_FAILURE() << tie;
        }
    }
}

TEST(DecimalExhaustive, FiftyMillionSeededTextsMatchStrtof) {
    constexpr std::uint64_t seed = 0x5EED0002;
    RandomDecimal texts(seed);
    int failures = 0;
    for (int i = 0; i < 50000000 && failures < 10; ++i) {
        const std::string text = texts.next();
        const float expected = std::strtof(text.c_str(), nullptr);
        if (bits_of(text) != std::bit_cast<std::uint32_t>(expected)) {
            ++failures;
            ADD_FAILURE() << "seed " << seed << " text " << i << ": " << text;
        }
    }
}

}  // namespace
}  // namespace fluxcal::testing
