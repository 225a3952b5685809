// SPDX-License-Identifier: BSD-3-Clause
// The software extended format against the x87 unit on 10^8 operand pairs for each operation.
#include <gtest/gtest.h>

#include "files/fp_environment.h"
#include "run/extended_operands.h"

namespace fluxcal::testing {
namespace {

#if defined(__x86_64__)
constexpr long pairs_per_operation = 100'000'000;

// One test per operation, so that ctest runs them side by side.
TEST(SoftExtendedAgainstX87Exhaustive, Addition) {
    set_fp_environment();
    EXPECT_EQ(first_difference([](auto a, auto b) { return a + b; }, 11, pairs_per_operation), "");
}

TEST(SoftExtendedAgainstX87Exhaustive, Subtraction) {
    set_fp_environment();
    EXPECT_EQ(first_difference([](auto a, auto b) { return a - b; }, 12, pairs_per_operation), "");
}

TEST(SoftExtendedAgainstX87Exhaustive, Multiplication) {
    set_fp_environment();
    EXPECT_EQ(first_difference([](auto a, auto b) { return a * b; }, 13, pairs_per_operation), "");
}

TEST(SoftExtendedAgainstX87Exhaustive, Division) {
    set_fp_environment();
    EXPECT_EQ(first_difference([](auto a, auto b) { return a / b; }, 14, pairs_per_operation), "");
}
TEST(SoftExtendedAgainstX87Exhaustive, DivisionByAPreparedDivisor) {
    set_fp_environment();
    EXPECT_EQ(first_difference([](auto a, auto b) { return a / typename decltype(a)::Divisor{b}; },
                               15, pairs_per_operation),
              "");
}
#else
TEST(SoftExtendedAgainstX87Exhaustive, EachOperationOnAHundredMillionPairs) {
    GTEST_SKIP() << "the comparison needs the x87 unit of x86-64";
}
#endif

}  // namespace
}  // namespace fluxcal::testing
