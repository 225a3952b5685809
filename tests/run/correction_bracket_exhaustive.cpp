// SPDX-License-Identifier: BSD-3-Clause
// The chains decided in binary64 beside the extended chains on 10^8 operand sets.
#include <gtest/gtest.h>

#include "files/fp_environment.h"
#include "run/bracket_comparison.h"

namespace fluxcal::testing {
namespace {

TEST(CorrectionBracketExhaustive, DecidedResultsOnAHundredMillionChains) {
    set_fp_environment();
    constexpr long chains = 100'000'000;
    const BracketComparison c = compare_bracket_with_extended(43, chains);
    EXPECT_EQ(c.differences, 0);
    EXPECT_LT(c.typical_open, chains / 1000);
}

}  // namespace
}  // namespace fluxcal::testing
