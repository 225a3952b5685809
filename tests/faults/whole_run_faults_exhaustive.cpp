// SPDX-License-Identifier: BSD-3-Clause
// The failures of the single-fault sweep again, each with every other call of the run
// interrupted once, or with every read and write short: a failure's outcome does not depend on
// the retries and partial transfers before it.
#include <fstream>

#include "faults/whole_run.h"

namespace fluxcal::testing {
namespace {

TEST(WholeRunFaultsExhaustive, FailuresAmidInterruptionsAndShortTransfers) {
    const Example example;
    std::ofstream table(FLUXCAL_FAULT_TABLE_EXHAUSTIVE);
    int cases = 0;
    for (Fault background : {Fault::interrupted, Fault::short_transfer}) {
        cases += sweep(example, background, {Fault::no_space, Fault::io_error}, table);
    }
    RecordProperty("cases", cases);
}

}  // namespace
}  // namespace fluxcal::testing
