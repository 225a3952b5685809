// SPDX-License-Identifier: BSD-3-Clause
// The digit writer of the shortest digits: lengths and digits at every power-of-ten edge and on a
// sample, against the C library's printf.
#include "textout/nine_digits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace fluxcal::testing {
namespace {

// The digits as printf writes them, with '0' after them up to nine characters.
std::string printf_digits(std::uint32_t m) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", m);
    std::string digits = text;
    digits.resize(9, '0');
    return digits;
}

std::string written_digits(std::uint32_t m) {
    char out[9];
    write_digits_left_aligned(m, decimal_length(m), out);
    return std::string(out, 9);
}

TEST(NineDigitsWriter, PowerOfTenEdges) {
    for (std::uint32_t power = 1; power <= 100000000; power *= 10) {
        for (const std::uint32_t m : {power, power + 1, 2 * power - 1, 10 * power - 1}) {
            EXPECT_EQ(decimal_length(m), static_cast<int>(std::to_string(m).size())) << m;
            EXPECT_EQ(written_digits(m), printf_digits(m)) << m;
        }
    }
}

TEST(NineDigitsWriter, SampledNumbers) {
    std::mt19937 random(91);
    for (int i = 0; i < 200000; ++i) {
        const std::uint32_t m = random() % 999999999u + 1;
        ASSERT_EQ(written_digits(m), printf_digits(m)) << m;
    }
}

}  // namespace
}  // namespace fluxcal::testing
