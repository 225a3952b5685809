// SPDX-License-Identifier: BSD-3-Clause
// Output that cannot reach its file ends the run with an operating system error, at the step
// that meets it, instead of vanishing behind a run that ends with 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "files/run_error.h"
#include "files/run_start.h"
#include "files/step_locus.h"
#include "support/child.h"
#include "support/scratch_dir.h"
#include "support/steps.h"

namespace fluxcal::testing {
namespace {

const std::string disk_full = "No space left on device";
const std::string too_large = "File too large";

const auto standard_output_to_full_device = redirect(1, "/dev/full", O_WRONLY);

// Files may grow to the given size only; writing past it fails with EFBIG instead of a signal.
std::function<void()> file_size_limit(rlim_t bytes) {
    return [bytes] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
}

TEST(LostOutput, StandardOutputThatCannotBeWrittenFailsTheStop) {
    ScratchDir dir;
    const auto outcome = run_child(
        [] {
            start_run();
            write_step(40, 6, " 0.85 2.5");
            open_step(79, 27, "out.dat");
            write_step(81, 27, "header");
            write_step(91, 27, "held in the buffer");
            stop_step();
        },
        {.directory = dir.path(), .prepare = standard_output_to_full_device});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, report("At line 101 of file fluxcal\n", disk_full));
    // The other units are still closed by the report, so their output is kept.
    EXPECT_EQ(read_file(dir.file("out.dat")), "header\nheld in the buffer\n");
}

TEST(LostOutput, EmptyStandardOutputOnAFullDeviceStillStopsCleanly) {
    const auto outcome = run_child(
        [] {
            start_run();
            stop_step();
        },
        {.prepare = standard_output_to_full_device});
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.err, "");
}

TEST(LostOutput, WriteOutFailingAtACloseStepIsReportedThere) {
    const auto outcome = run_child([] {
        start_run();
        open_step(79, 27, "/dev/full");
        write_step(81, 27, "header");  // its cut fails on the device, which is no fault
        write_step(91, 27, "data");
        close_step(94, 27);
    });
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, report("At line 94 of file fluxcal\n", disk_full));
}

TEST(LostOutput, FailureInsideTheReportsCloseAllIsIgnored) {
    const auto outcome = run_child(
        [] {
            start_run();
            write_step(40, 6, " 0.85 2.5");
            open_step(56, 26, "missing/spec.dat");
        },
        {.prepare = standard_output_to_full_device});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, report("At line 56 of file fluxcal\n", "No such file or directory"));
}

TEST(LostOutput, FailedCutOfARegularFileFailsTheWriteStep) {
    ScratchDir dir;
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(79, 27, name_entry("out.dat"));
            write_step(81, 27, "a header of more than eight bytes");
        },
        {.directory = dir.path(), .prepare = file_size_limit(8)});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err,
              report("At line 81 of file fluxcal (Unit 27 \"" + name_entry("out.dat") + "\")\n",
                     too_large));
}

TEST(LostOutput, FailedWriteOutWhileMakingRoomFailsTheWriteStep) {
    ScratchDir dir;
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(79, 27, "out.dat");
            write_step(81, 27, "h");
            // The 164th record of 100 bytes is the first that needs a write-out (16384 bytes).
            for (int i = 0; i < 164; ++i)
                write_step(91, 27, std::string(99, 'x'));
            stop_step();
        },
        {.directory = dir.path(), .prepare = file_size_limit(1000)});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, report("At line 91 of file fluxcal (Unit 27 \"out.dat\")\n", too_large));
}

TEST(LostOutput, RewindThatCannotSeekEndsTheRun) {
    ScratchDir dir;
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0666), 0);
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(38, 25, "pipe");
            rewind_step(41, 25);
        },
        {.directory = dir.path()});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, report("At line 41 of file fluxcal\n", "Illegal seek"));
}

}  // namespace
}  // namespace fluxcal::testing
