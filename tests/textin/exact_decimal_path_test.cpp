// SPDX-License-Identifier: BSD-3-Clause
// The short texts that one binary64 operation settles, at the edges of what it may take: the
// digit count, the 2^53 limit, the power of ten, ties, and digits that wrap 64 bits.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "textin/decimal_to_binary32.h"

namespace fluxcal::testing {
namespace {

std::uint32_t bits_of(const std::string& text) {
    return std::bit_cast<std::uint32_t>(decimal_to_binary32(text));
}

// The C library's strtof rounds correctly and reads these texts as they stand.
std::uint32_t strtof_bits(const std::string& text) {
    return std::bit_cast<std::uint32_t>(std::strtof(text.c_str(), nullptr));
}

TEST(ExactDecimalPath, EdgesAgreeWithStrtof) {
    const char* const texts[] = {
        "9007199254740991",  // 2^53 - 1: the largest integer taken exactly
        "9007199254740992",
        "9007199254740993",
        "900719925474099.3",
        "9999999999999999999",
        "1234567890123456789",
        "18446744073709551617",  // 2^64 + 1 wraps to 1 in 64 bits
        "18446744073709551616.5",
        "00000000000000000001",
        "0.0000000000000000001",
        "1e+22",
        "1e+23",
        "9007199254740991e+22",
        "1e-22",
        "1e-23",
        "15e-23",
        "1.5e-21",
        "0.0000000000000000000015",
        "1234.5e+19",
        "1234.5e+20",
        "385.170",
        "18000.25",
        ".5",
        "5.",
        "3.4028234e+38",
        "1.17549435e-38",
        "0.1",
        "0.3",
        "2.5e+0",
        "7e-1",
    };
    for (const char* text : texts) {
        EXPECT_EQ(bits_of(text), strtof_bits(text)) << text;
        EXPECT_EQ(bits_of(std::string("-") + text), strtof_bits(std::string("-") + text)) << text;
    }
}

// Exact binary32 midpoints written plainly: the binary64 result is the midpoint itself, and the
// tie must go to the even significand (worked out by hand from the binary32 spacing).
TEST(ExactDecimalPath, PlainMidpointsTieToEven) {
    const struct {
        const char* text;
        std::uint32_t bits;
    } cases[] = {
        {"8388608.5", 0x4B000000u},                    // 2^23 + 1/2: even neighbour 2^23
        {"8388609.5", 0x4B000002u},                    // between 8388609 and 8388610: 8388610
        {"33554434", 0x4C000000u},                     // 2^25 + 2, spacing 4: 2^25
        {"33554438", 0x4C000002u},                     // between 33554436 and 33554440: 33554440
        {"16777217.0", 0x4B800000u},                   // 2^24 + 1: 2^24
        {"1.00000005960464477539", 0x3F800000u},       // 20 digits just below 1 + 2^-24: 1
        {"0.5000000298023223876953125", 0x3F000000u},  // 1/2 + 2^-25 exactly: 1/2
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bits_of(c.text), c.bits) << c.text;
        EXPECT_EQ(bits_of(c.text), strtof_bits(c.text)) << c.text;
    }
}

TEST(ExactDecimalPath, TextsWithoutDigitsKeepTheirSign) {
    EXPECT_EQ(bits_of("+"), 0x00000000u);
    EXPECT_EQ(bits_of("."), 0x00000000u);
    EXPECT_EQ(bits_of(""), 0x00000000u);
    EXPECT_EQ(bits_of("-"), 0x80000000u);
    EXPECT_EQ(bits_of("-."), 0x80000000u);
    EXPECT_EQ(bits_of("-0.000e+5"), 0x80000000u);
    EXPECT_EQ(bits_of("-e+5"), 0x80000000u);
}

}  // namespace
}  // namespace fluxcal::testing
