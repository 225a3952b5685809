// SPDX-License-Identifier: BSD-3-Clause
// The check and the run agree on many more mutated directories than make check takes.
#include <gtest/gtest.h>

#include "cli/check_agreement.h"

namespace fluxcal::testing {
namespace {

TEST(CheckAndRunExhaustive, AgreeOnMutatedInputs) {
    expect_check_and_run_agree(2121, 10000);
}

}  // namespace
}  // namespace fluxcal::testing
