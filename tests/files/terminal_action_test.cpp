// SPDX-License-Identifier: BSD-3-Clause
// The action that ends the process after a report or the stop: by default the process ends with
// the status; a driver may install one that unwinds back to it and then run again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "files/run_error.h"
#include "files/run_start.h"
#include "files/step_locus.h"
#include "support/child.h"

namespace fluxcal::testing {
namespace {

const std::string end_of_file_report = report("At line 29 of file fluxcal\n", "End of file");

void raise_at_statement_29() {
    set_step_locus("fluxcal", 29);
    raise_run_error(ErrorKind::end_of_file);
}

struct Unwound {
    ExitStatus status;
};

[[noreturn]] void unwind(ExitStatus status) {
    throw Unwound{status};
}

void note_and_return(ExitStatus status) {
    const std::string line = "action ran with " + std::to_string(static_cast<int>(status)) + "\n";
    if (write(1, line.data(), line.size()) < 0) _exit(120);
}

void say_status(ExitStatus status) {
    const std::string line = "unwound with " + std::to_string(static_cast<int>(status)) + "\n";
    if (write(1, line.data(), line.size()) < 0) _exit(121);
}

TEST(TerminalAction, DefaultEndsTheProcessWithTheStatus) {
    const auto failed = run_child([] {
        start_run();
        raise_at_statement_29();
    });
    EXPECT_EQ(failed.exit_status, 2);
    EXPECT_EQ(failed.err, end_of_file_report);

    const auto stopped = run_child([] {
        start_run();
        stop();
    });
    EXPECT_EQ(stopped.exit_status, 0);
    EXPECT_EQ(stopped.err, "");
}

// An action installed and taken away again leaves the default in place.
TEST(TerminalAction, NullRestoresTheDefault) {
    const auto outcome = run_child([] {
        set_terminal_action(unwind);
        set_terminal_action(nullptr);
        start_run();
        raise_at_statement_29();
    });
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, end_of_file_report);
}

// The report is complete before the action runs; once the flag is cleared, a second run's
// failure is a first one again (status 2, not the nested failure's 4).
TEST(TerminalAction, InstalledActionUnwindsAfterTheReportAndRunsAgain) {
    const auto outcome = run_child([] {
        set_terminal_action(unwind);
        try {
            start_run();
            raise_at_statement_29();
        } catch (const Unwound& ended) {
            say_status(ended.status);
        }
        try {
            stop();
        } catch (const Unwound& ended) {
            say_status(ended.status);
        }
        clear_error_in_progress();
        end_step();
        set_terminal_action(nullptr);
        raise_at_statement_29();
    });
    EXPECT_EQ(outcome.out, "unwound with 2\nunwound with 0\n");
    EXPECT_EQ(outcome.err, end_of_file_report + end_of_file_report);
    EXPECT_EQ(outcome.exit_status, 2);
}

// Without the flag cleared, the next report is a failure inside a report.
TEST(TerminalAction, UnclearedReportMakesTheNextOneNested) {
    const auto outcome = run_child([] {
        set_terminal_action(unwind);
        try {
            start_run();
            raise_at_statement_29();
        } catch (const Unwound&) {
        }
        set_terminal_action(nullptr);
        raise_at_statement_29();
    });
    EXPECT_EQ(outcome.err, end_of_file_report);
    EXPECT_EQ(outcome.exit_status, 4);
}

// An action that returns does not let the failing step go on.
TEST(TerminalAction, ActionThatReturnsStillEndsTheProcess) {
    const auto outcome = run_child([] {
        set_terminal_action(note_and_return);
        start_run();
        raise_at_statement_29();
    });
    EXPECT_EQ(outcome.out, "action ran with 2\n");
    EXPECT_EQ(outcome.exit_status, 2);
}

}  // namespace
}  // namespace fluxcal::testing
