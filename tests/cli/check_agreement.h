// SPDX-License-Identifier: BSD-3-Clause
// The check and the run agree: on mutated copies of a small set of inputs, a directory the check
// finds no error in runs with status 0, and one it finds an error in fails at the statement it
// names, with the message it names.
#pragma once

#include <cstdint>

namespace fluxcal::testing {

// Checks and runs count mutated directories made from the seed.
void expect_check_and_run_agree(std::uint32_t seed, int count);

}  // namespace fluxcal::testing
