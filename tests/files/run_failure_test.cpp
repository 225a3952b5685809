// SPDX-License-Identifier: BSD-3-Clause
// Failures taken back by a caller in the same process: the parts of the report come back as an
// exception, nothing reaches standard error, the units are released, and the process goes on.
#include "files/run_failure.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "files/step_connection.h"
#include "files/step_locus.h"
#include "files/unit_table.h"
#include "support/child.h"
#include "support/scratch_dir.h"
#include "support/steps.h"

namespace fluxcal::testing {
namespace {

// The body's failure, taken in a scope; a body that does not fail ends the child with 112.
RunFailure failure_of(const std::function<void()>& body) {
    const FailuresToCaller scope;
    try {
        body();
    } catch (const RunFailed& failed) {
        return failed.failure();
    }
    _exit(112);
}

// Writes the text on standard output, where the parent reads it.
void tell(const std::string& text) {
    if (write(1, text.data(), text.size()) < 0) _exit(121);
}

int lowest_free_descriptor() {
    const int probe = open("/dev/null", O_RDONLY);
    close(probe);
    return probe;
}

TEST(RunFailure, OpenStepComesBackWithTheSystemsReason) {
    ScratchDir dir;
    const auto outcome = run_child(
        [] {
            const RunFailure f = failure_of([] { open_step(56, 26, name_entry("no/such/d.dat")); });
            tell(std::to_string(f.kind) + "|" + std::to_string(f.error_number == ENOENT) + "|" +
                 std::to_string(f.statement_number) + "|" + std::to_string(f.has_unit) + "|" +
                 f.reason + "|" + f.report());
            _exit(0);
        },
        {.directory = dir.path()});
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, "1|1|56|0|No such file or directory|" +
                               report("At line 56 of file fluxcal\n", "No such file or directory"));
}

// An open asked not to make a missing file fails as the system does, and makes none.
TEST(RunFailure, OpenThatMayNotCreateLeavesNoFile) {
    ScratchDir dir;
    const auto outcome = run_child(
        [] {
            const RunFailure f =
                failure_of([] { open_step(38, 25, "curve.dat", MissingFile::fail); });
            tell(std::to_string(f.error_number == ENOENT) + "|" + f.reason);
            _exit(0);
        },
        {.directory = dir.path()});
    EXPECT_EQ(outcome.out, "1|No such file or directory");
    EXPECT_FALSE(file_exists(dir.file("curve.dat")));
}

// A read step's failure names its unit and the whole declared name, as the report does; the
// unit is released and the descriptors are as before.
TEST(RunFailure, ReadStepNamesUnitAndFileAndReleasesEverything) {
    ScratchDir dir;
    write_file(dir.file("curve.dat"), "1 2\n");
    const auto outcome = run_child(
        [] {
            const int free_before = lowest_free_descriptor();
            const RunFailure f = failure_of([] {
                open_step(38, 25, name_entry("curve.dat"));
                set_step_locus("fluxcal", 43);
                connection_for_step(25, StepDirection::read);
                raise_run_error(ErrorKind::end_of_file);
            });
            tell(std::to_string(f.kind) + "|" + std::to_string(f.unit) + "|" + f.file_name + "|" +
                 std::to_string(connected_unit_count()) + "|" +
                 std::to_string(lowest_free_descriptor() == free_before) + "|" +
                 std::to_string(current_locus().statement_number) + "|" + f.report());
            _exit(0);
        },
        {.directory = dir.path()});
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.err, "");
    const std::string name = "curve.dat" + std::string(36, ' ');
    EXPECT_EQ(outcome.out,
              "-1|25|" + name + "|0|1|0|" +
                  report("At line 43 of file fluxcal (Unit 25 \"" + name + "\")\n", "End of file"));
}

// Buffered output reaches its file before the throw, as the report's close of all units does.
TEST(RunFailure, BufferedOutputReachesTheFile) {
    ScratchDir dir;
    const auto outcome = run_child(
        [] {
            (void)failure_of([] {
                open_step(79, 27, "out.dat");
                write_step(81, 27, "header");
                set_step_locus("fluxcal", 91);
                raise_run_error(ErrorKind::wrong_access_mode,
                                "Cannot write to file opened for READ");
            });
            _exit(0);
        },
        {.directory = dir.path()});
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(read_file(dir.file("out.dat")), "header\n");
}

TEST(RunFailure, OtherReportsComeBackWithTheirStatus) {
    const auto outcome = run_child([] {
        const RunFailure internal = failure_of([] { report_internal_error("broken"); });
        errno = ENOMEM;
        const RunFailure memory = failure_of([] { report_out_of_memory(); });
        tell(std::to_string(static_cast<int>(internal.status)) + internal.report() +
             std::to_string(static_cast<int>(memory.status)) + memory.report());
        _exit(0);
    });
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, std::string("3") + traceback_line + "Internal Error: broken\n" + "1" +
                               traceback_line +
                               "Operating system error: Cannot allocate memory\n"
                               "Memory allocation failed\n");
}

// Once the scope has ended, a failure is the bare run's report and end again.
TEST(RunFailure, AfterTheScopeTheReportEndsTheProcess) {
    const auto outcome = run_child([] {
        { const FailuresToCaller scope; }
        set_step_locus("fluxcal", 29);
        raise_run_error(ErrorKind::end_of_file);
    });
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, report("At line 29 of file fluxcal\n", "End of file"));
}

}  // namespace
}  // namespace fluxcal::testing
