// SPDX-License-Identifier: BSD-3-Clause
// The check and the run agree on a few hundred mutated directories, the same ones every time.
#include <gtest/gtest.h>

#include "cli/check_agreement.h"

namespace fluxcal::testing {
namespace {

TEST(CheckAndRun, AgreeOnMutatedInputs) {
    expect_check_and_run_agree(21, 300);
}

}  // namespace
}  // namespace fluxcal::testing
