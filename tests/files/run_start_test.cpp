// SPDX-License-Identifier: BSD-3-Clause
// What the start of a run sets: the floating-point environment and the signal dispositions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

#include "files/fp_environment.h"
#include "files/run_start.h"
#include "files/step_locus.h"
#include "support/child.h"
#include "support/scratch_dir.h"
#include "support/steps.h"
#include "tool_launcher.h"

namespace fluxcal::testing {
namespace {

#if defined(__x86_64__) || defined(__i386__)
std::uint16_t x87_control_word() {
    std::uint16_t word;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

std::uint16_t x87_status_word() {
    std::uint16_t word;
    asm volatile("fnstsw %0" : "=m"(word));
    return word;
}

void set_x87_control_word(std::uint16_t word) {
    asm volatile("fldcw %0" : : "m"(word));
}

// With a 64-bit significand 1 + 2^-63 is not 1; with 53 or 24 bits it is.
bool holds_64_bit_significand() {
    volatile long double one = 1.0L;
    volatile long double tiny = 0x1p-63L;
    return one + tiny != one;
}

TEST(FpEnvironment, StartRunSetsExtendedPrecisionRoundToNearestAllMasked) {
    const auto outcome = run_child([] {
        // Start from double precision, rounding toward zero, the division trap unmasked.
        set_x87_control_word(0x0E7B);
        if (holds_64_bit_significand()) _exit(10);
        start_run();
        if (x87_control_word() != 0x037F) _exit(11);
        if ((x87_status_word() & 0x3F) != 0) _exit(12);
        if (!holds_64_bit_significand()) _exit(13);
        // Ties round to even: 1 + 2^-64 lies halfway between 1 and the next value up.
        volatile long double one = 1.0L;
        volatile long double half_step = 0x1p-64L;
        if (one + half_step != one) _exit(14);
        // Masked: dividing by zero gives an infinity and no trap.
        volatile long double zero = 0.0L;
        if (one / zero != __builtin_infl()) _exit(15);
        _exit(0);
    });
    EXPECT_EQ(outcome.exit_status, 0) << "check " << outcome.exit_status << " failed";
}
#endif

TEST(FpSignal, SignalFromOutsideEndsWith95AndTheReport) {
#if defined(__i386__)
    // qemu-i386 ends this test program's child by SIGSEGV as it sets up the handler's frame;
    // the tool itself, started under the same emulator and sent the signal, ends as below.
    if (under_emulator) GTEST_SKIP() << "qemu-i386 cannot deliver the signal to this program";
#endif
    ScratchDir dir;
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(56, 26, "spec.dat");
            open_step(79, 27, "out.dat");
            write_step(81, 27, "header");
            write_step(91, 27, "buffered");
            set_step_locus("fluxcal", 67);
            kill(getpid(), SIGFPE);
        },
        {.directory = dir.path()});
    EXPECT_EQ(outcome.exit_status, 95);
    EXPECT_EQ(outcome.err, std::string("Floating point exception: Unknown exception 0x0\n"
                                       "At line 67 of file fluxcal\n") +
                               traceback_line);
    EXPECT_EQ(read_file(dir.file("out.dat")), "header\nbuffered\n");
}

#if defined(__x86_64__)
TEST(FpSignal, IntegerDivisionFaultIsNamed) {
    const auto outcome = run_child([] {
        start_run();
        // Divided in the processor itself, so the fault is the hardware's and not the compiler's.
        int quotient = 7;
        int remainder = 0;
        const int divisor = 0;
        asm volatile("cltd\n\tidivl %2" : "+a"(quotient), "=&d"(remainder) : "r"(divisor));
        _exit(quotient);
    });
    EXPECT_EQ(outcome.exit_status, 95);
    EXPECT_EQ(outcome.err,
              std::string("Floating point exception: Integer division by zero\n") + traceback_line);
}
#endif

// Hang-up, interrupt, quit and alarm end the run with no report, even when the parent had
// them ignored; buffered output is lost.
TEST(Signals, DefaultDispositionsEndTheRunSilently) {
    for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGALRM}) {
        // qemu-user reports a signal that dumps core (quit) with a line of its own on standard
        // error, so under the emulator that one signal cannot show a silent end.
        if (under_emulator && signal_number == SIGQUIT) continue;
        ScratchDir dir;
        const auto outcome = run_child(
            [signal_number] {
                signal(signal_number, SIG_IGN);
                start_run();
                open_step(79, 27, "out.dat");
                write_step(81, 27, "header");
                write_step(91, 27, "lost");
                raise(signal_number);
                _exit(0);
            },
            {.directory = dir.path()});
        EXPECT_EQ(outcome.signal, signal_number);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(read_file(dir.file("out.dat")), "header\n");
    }
}

}  // namespace
}  // namespace fluxcal::testing
