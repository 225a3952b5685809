// SPDX-License-Identifier: BSD-3-Clause
// Every system call a whole run makes on a file fails in turn, or is interrupted, or transfers
// fewer bytes than asked, one call per run; and every call of a run at once is interrupted, or
// transfers short. Each case's outcome is written to a table in the build directory.
#include <fstream>

#include "faults/whole_run.h"

namespace fluxcal::testing {
namespace {

const std::vector<Fault> all_faults = {Fault::no_space, Fault::io_error, Fault::interrupted,
                                       Fault::short_transfer};

TEST(WholeRunFaults, EveryFileCallOfARunFailsInTurn) {
    const Example example;
    std::ofstream table(FLUXCAL_FAULT_TABLE);
    RecordProperty("cases", sweep(example, Fault::none, all_faults, table));
}

int calls_made() {
    int sum = 0;
    for (int count : shim_state().calls)
        sum += count;
    return sum;
}

TEST(WholeRunFaults, EveryCallInterruptedOrShortAtOnce) {
    const Example example;
    run_with(example, {});
    const int clean_calls = calls_made();
    for (Fault background : {Fault::interrupted, Fault::short_transfer}) {
        const CaseResult result = run_with(example, {.background = background});
        const std::string_view name = fault_name(background);
        EXPECT_GT(calls_made(), clean_calls) << name;  // the repetitions and the rest
        EXPECT_EQ(result.outcome.exit_status, 0) << name << result.outcome.err;
        EXPECT_EQ(result.outcome.out, example.terminal) << name;
        EXPECT_EQ(result.files.at("star_cal.dat"), example.calibrated) << name;
        EXPECT_EQ(result.files.at("minimum.out"), example.extrema) << name;
    }
}

}  // namespace
}  // namespace fluxcal::testing
