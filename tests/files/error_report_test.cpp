// SPDX-License-Identifier: BSD-3-Clause
// The report of a failing run: its three lines in order, its status, and the other endings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <limits>
#include <new>

#include "files/record_io.h"
#include "files/run_error.h"
#include "files/run_start.h"
#include "files/step_connection.h"
#include "files/step_locus.h"
#include "support/child.h"
#include "support/scratch_dir.h"
#include "support/steps.h"
#include "tool_launcher.h"

namespace fluxcal::testing {
namespace {

constexpr const char* nowhere = "no/such/directory/spec.dat";

// The header line of out.dat is on disk, its first data line still in the buffer, and the
// data line's step is in progress.
void start_with_buffered_record() {
    start_run();
    open_step(79, 27, "out.dat");
    write_step(81, 27, "header");
    write_step(91, 27, "buffered");
    set_step_locus("fluxcal", 91);
}

TEST(LocusLine, OpenStepNamesNoUnit) {
    ScratchDir dir;
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(56, 26, name_entry(nowhere));
        },
        {.directory = dir.path()});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, report("At line 56 of file fluxcal\n", "No such file or directory"));
    EXPECT_EQ(outcome.out, "");
}

TEST(LocusLine, FileStepQuotesTheWholeDeclaredName) {
    ScratchDir dir;
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(38, 25, name_entry("curve.dat"));
            set_step_locus("fluxcal", 43);
            connection_for_step(25, StepDirection::read);
            raise_run_error(ErrorKind::end_of_file);
        },
        {.directory = dir.path()});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, report("At line 43 of file fluxcal (Unit 25 \"curve.dat" +
                                      std::string(36, ' ') + "\")\n",
                                  "End of file"));
}

TEST(LocusLine, StandardStreamHasNoName) {
    const auto outcome = run_child([] {
        start_run();
        set_step_locus("fluxcal", 40);
        connection_for_step(default_unit, StepDirection::write);
        raise_run_error(ErrorKind::layout_error);
    });
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, report("At line 40 of file fluxcal (Unit 6)\n", "FORMAT error"));
}

TEST(LocusLine, NegativeUnitKeepsItsSign) {
    ScratchDir dir;
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(10, -12, "a");
            set_step_locus("fluxcal", 11);
            connection_for_step(-12, StepDirection::read);
            raise_run_error(ErrorKind::bad_value, "Bad integer for item 1 in list input");
        },
        {.directory = dir.path()});
    EXPECT_EQ(outcome.err, report("At line 11 of file fluxcal (Unit -12 \"a\")\n",
                                  "Bad integer for item 1 in list input"));
}

TEST(LocusLine, StepOnAnUnconnectedUnitNamesNoUnit) {
    const auto outcome = run_child([] {
        start_run();
        set_step_locus("fluxcal", 91);
        connection_for_step(27, StepDirection::write);
    });
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, report("At line 91 of file fluxcal\n", "Unattached unit"));
}

TEST(LocusLine, LeftOutBetweenStepsButTracebackStays) {
    const auto outcome = run_child([] {
        start_run();
        set_step_locus("fluxcal", 29);
        end_step();
        raise_run_error(ErrorKind::record_too_long);
    });
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, report("", "Reading more data than the record size (RECL)"));
}

TEST(ReportMessage, OperatingSystemErrorShowsCurrentErrno) {
    const auto outcome = run_child([] {
        start_run();
        errno = EACCES;
        raise_run_error(ErrorKind::operating_system);
    });
    EXPECT_EQ(outcome.err, report("", "Permission denied"));
}

// Output still buffered for standard output reaches it during the report's close all, so with
// both streams on one file the terminal line stands between the traceback and message lines.
TEST(ReportOrder, BufferedOutputArrivesBeforeMessageLine) {
    const auto outcome = run_child(
        [] {
            start_run();
            write_step(40, 6, " 0.85 2.5");
            open_step(56, 26, nowhere);
        },
        {.prepare = [] { dup2(1, 2); }});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.out, std::string("At line 56 of file fluxcal\n") + traceback_line +
                               " 0.85 2.5\nZelkor runtime error: No such file or directory\n");
}

TEST(ReportOrder, EarlierFilesKeepTheirBufferedRecords) {
    ScratchDir dir;
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(79, 27, "out.dat");
            for (int i = 0; i < 3; ++i)
                write_step(91, 27, " 400. 1.5");
            set_step_locus("fluxcal", 91);
            raise_run_error(ErrorKind::bad_value, "stop here");
        },
        {.directory = dir.path()});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(read_file(dir.file("out.dat")), " 400. 1.5\n 400. 1.5\n 400. 1.5\n");
}

// A failure while a report is being written ends the process with 4 and nothing more. Here
// the report's first write meets a closed pipe, and the broken-pipe signal raises again.
TEST(NestedFailure, ErrorDuringReportEndsWithFour) {
#if defined(__i386__)
    // qemu-i386 ends this test program's child by a signal of its own as the handler runs.
    if (under_emulator) GTEST_SKIP() << "qemu-i386 cannot run the handler in this program";
#endif
    const auto outcome = run_child(
        [] {
            start_run();
            signal(SIGPIPE, [](int) { raise_run_error(ErrorKind::end_of_file); });
            raise_run_error(ErrorKind::bad_value, "first");
        },
        {.prepare = [] {
            int pipe_ends[2];
            if (pipe(pipe_ends) != 0) _exit(120);
            close(pipe_ends[0]);
            dup2(pipe_ends[1], 2);
            close(pipe_ends[1]);
        }});
    EXPECT_EQ(outcome.exit_status, 4);
}

TEST(InternalError, StatusThreeAndBufferedOutputLost) {
    ScratchDir dir;
    const auto outcome = run_child(
        [] {
            start_with_buffered_record();
            report_internal_error("broken invariant");
        },
        {.directory = dir.path()});
    EXPECT_EQ(outcome.exit_status, 3);
    EXPECT_EQ(outcome.err, std::string("At line 91 of file fluxcal\n") + traceback_line +
                               "Internal Error: broken invariant\n");
    EXPECT_EQ(read_file(dir.file("out.dat")), "header\n");
}

// A refused allocation anywhere ends the run with the out-of-memory report. The sanitizers'
// allocator does not hand the refusal to the new handler, so it is checked in the plain build.
TEST(OutOfMemory, RefusedAllocationEndsWithStatusOne) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator reports refusals itself";
#else
    ScratchDir dir;
    const auto outcome = run_child(
        [] {
            start_with_buffered_record();
            // Called directly, the allocation function cannot be left out by the compiler. The size
            // is beyond any address space, 32-bit ones included, and hidden from the compiler,
            // which would refuse it.
            volatile std::size_t beyond_any = std::numeric_limits<std::size_t>::max() - 4095;
            void* volatile never = ::operator new(beyond_any);
            (void)never;
        },
        {.directory = dir.path()});
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.err, std::string("At line 91 of file fluxcal\n") + traceback_line +
                               "Operating system error: Cannot allocate memory\n"
                               "Memory allocation failed\n");
    EXPECT_EQ(read_file(dir.file("out.dat")), "header\nbuffered\n");
#endif
}

TEST(Stop, EndsWithZeroPrintingNothingAndWritesBufferedOutput) {
    ScratchDir dir;
    const auto outcome = run_child(
        [] {
            start_run();
            write_step(40, 6, " 0.85 2.5");
            open_step(95, 1, "minimum.out");
            write_step(96, 1, " 650 720");
            stop_step();
        },
        {.directory = dir.path()});
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, " 0.85 2.5\n");
    EXPECT_EQ(read_file(dir.file("minimum.out")), " 650 720\n");
}

}  // namespace
}  // namespace fluxcal::testing
