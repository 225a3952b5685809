// SPDX-License-Identifier: BSD-3-Clause
// The floating-point environment a run computes in, on every processor the tool builds for: the
// control register set from a hostile state (another rounding, flush to zero, a trap enabled,
// a flag pending), then read back and seen at work; and the run's environment set for a while in a
// host. The x87 unit's own word is checked with the run start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cfenv>
#include <cstdint>
#include <limits>

#include "files/fp_environment.h"
#include "support/child.h"

namespace fluxcal::testing {
namespace {

// The register that holds the controls, its value in the hostile state, and the bits of it that
// are controls or flags (the rest records comparisons).
#if defined(__x86_64__) || defined(__i386__)
// MXCSR: flush to zero (15), denormals as zero (6), round toward zero (13-14), the division trap
// unmasked (9), the invalid flag (0).
constexpr std::uint64_t hostile = 0xFDC1;
constexpr std::uint64_t expected = 0x1F80;
constexpr std::uint64_t examined = 0xFFFF;
std::uint64_t read_control() {
    std::uint32_t value;
    asm volatile("stmxcsr %0" : "=m"(value));
    return value;
}
void write_control(std::uint64_t value) {
    const auto word = static_cast<std::uint32_t>(value);
    asm volatile("ldmxcsr %0" : : "m"(word));
}
#elif defined(__aarch64__)
// FPCR: round toward zero (RMode 3, bits 22-23), flush to zero (24), default NaNs (25).
constexpr std::uint64_t hostile = (std::uint64_t{3} << 22) | (1u << 24) | (1u << 25);
constexpr std::uint64_t expected = 0;
constexpr std::uint64_t examined = ~std::uint64_t{0};
std::uint64_t read_control() {
    std::uint64_t value;
    asm volatile("mrs %0, fpcr" : "=r"(value));
    return value;
}
void write_control(std::uint64_t value) {
    asm volatile("msr fpcr, %0" : : "r"(value));
}
#elif defined(__arm__) && !defined(__SOFTFP__)
// FPSCR: round toward zero (RMode 3), flush to zero (24), default NaNs (25), the division trap
// enabled (9; a core without trapping reads it as zero), the invalid flag (0). NZCV and QC
// (bits 27-31) record comparisons.
constexpr std::uint64_t hostile = (3u << 22) | (1u << 24) | (1u << 25) | (1u << 9) | 1u;
constexpr std::uint64_t expected = 0;
constexpr std::uint64_t examined = 0x07FFFFFF;
std::uint64_t read_control() {
    std::uint32_t value;
    asm volatile("vmrs %0, fpscr" : "=r"(value));
    return value;
}
void write_control(std::uint64_t value) {
    const auto word = static_cast<std::uint32_t>(value);
    asm volatile("vmsr fpscr, %0" : : "r"(word));
}
#elif defined(__powerpc64__)
// FPSCR (its low word): round toward zero (RN 1), non-IEEE mode (NI, 0x4: flush to zero), the
// division trap enabled (ZE, 0x10), the inexact flag (XX, 0x02000000; with the division flag
// the enabled trap would be taken at once).
constexpr std::uint64_t hostile = 0x1 | 0x4 | 0x10 | 0x02000000;
constexpr std::uint64_t expected = 0;
constexpr std::uint64_t examined = 0xFFFFFFFF;
std::uint64_t read_control() {
    double value;
    asm volatile("mffs %0" : "=d"(value));
    return std::bit_cast<std::uint64_t>(value);
}
void write_control(std::uint64_t value) {
    asm volatile("mtfsf 0xff, %0" : : "d"(std::bit_cast<double>(value)));
}
#elif defined(__s390x__)
// FPC: the division trap enabled (its mask bit, 0x40000000), the division flag (0x00400000),
// round toward zero (mode 1).
constexpr std::uint64_t hostile = 0x40000000 | 0x00400000 | 0x1;
constexpr std::uint64_t expected = 0;
constexpr std::uint64_t examined = 0xFFFFFFFF;
std::uint64_t read_control() {
    std::uint32_t value;
    asm volatile("efpc %0" : "=d"(value));
    return value;
}
void write_control(std::uint64_t value) {
    const auto word = static_cast<std::uint32_t>(value);
    asm volatile("sfpc %0" : : "d"(word));
}
#elif defined(__riscv)
// fcsr: round toward zero (frm 1, bits 5-7) and every flag (bits 0-4).
constexpr std::uint64_t hostile = (1u << 5) | 0x1F;
constexpr std::uint64_t expected = 0;
constexpr std::uint64_t examined = 0xFF;
std::uint64_t read_control() {
    std::uint64_t value;
    asm volatile("frcsr %0" : "=r"(value));
    return value;
}
void write_control(std::uint64_t value) {
    asm volatile("fscsr %0" : : "r"(value));
}
#elif defined(__mips__) && defined(__mips_hard_float)
// FCSR: round toward zero (RM 1), the division trap enabled (10), the inexact flag (2), flush to
// zero (FS, 24). The condition codes and the core's NaN encoding (18-19, 23, 25-31) are not
// controls.
constexpr std::uint64_t hostile = 0x1 | (1u << 10) | (1u << 2) | (1u << 24);
constexpr std::uint64_t expected = 0;
constexpr std::uint64_t examined = 0x0173FFFF;
std::uint64_t read_control() {
    std::uint32_t value;
    asm volatile("cfc1 %0, $31" : "=r"(value));
    return value;
}
void write_control(std::uint64_t value) {
    const auto word = static_cast<std::uint32_t>(value);
    asm volatile("ctc1 %0, $31" : : "r"(word));
}
#elif defined(__arm__) && defined(__SOFTFP__)
// Soft-float: libgcc's routines do the arithmetic, to nearest whatever the C library's
// environment says. That environment, kept in the VFP unit's register where the core has one (as
// the emulated ARMv5 core does) and nowhere where it has none, is the hostile state here.
#define FLUXCAL_SOFTWARE_ARITHMETIC 1
constexpr std::uint64_t hostile = 0;
constexpr std::uint64_t expected = 0;
constexpr std::uint64_t examined = 0;
std::uint64_t read_control() {
    return 0;
}
void write_control(std::uint64_t) {
    std::fesetround(FE_TOWARDZERO);
    std::feraiseexcept(FE_INEXACT);
}
#else
#error "no test of the floating-point environment for this processor"
#endif

// Whether binary64 arithmetic follows the environment's rounding direction, as it does wherever
// the processor carries it out.
#if defined(FLUXCAL_SOFTWARE_ARITHMETIC)
constexpr bool arithmetic_follows_environment = false;
#else
constexpr bool arithmetic_follows_environment = true;
#endif

TEST(FpEnvironment, NearestNoFlushToZeroNoTrapsFromAHostileState) {
    const auto outcome = run_child([] {
        write_control(hostile);
        if (arithmetic_follows_environment && (read_control() & examined) == (expected & examined))
            _exit(10);  // nothing to undo
        set_fp_environment();
        if ((read_control() & examined) != expected) _exit(11);
        if (std::fegetround() != FE_TONEAREST) _exit(12);
        if (std::fetestexcept(FE_ALL_EXCEPT) != 0) _exit(13);
        // A subnormal result survives, and 1 + 2^-53 + 2^-60 rounds up to the next double.
        volatile double tiny = std::numeric_limits<double>::min();
        volatile double half = 0.5;
        if (tiny * half != std::numeric_limits<double>::denorm_min() * 0x1p51) _exit(14);
        volatile double one = 1.0;
        volatile double above_half_step = 0x1p-53 + 0x1p-60;
        if (one + above_half_step != 1.0 + 0x1p-52) _exit(15);
        // No trap: a division by zero gives an infinity (a trap would end the child by SIGFPE).
        volatile double zero = 0.0;
        if (one / zero != std::numeric_limits<double>::infinity()) _exit(16);
        _exit(0);
    });
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exit_status, 0) << "check " << outcome.exit_status << " failed";
}

// A host that rounds upward with a flag pending gets both back after the run's scope; inside it
// a sum rounds to nearest. A C library that keeps no environment (software arithmetic on a core
// without a floating-point unit) has neither to give back.
TEST(FpEnvironment, ScopeSetsTheRunsAndGivesTheHostsBack) {
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_UPWARD);
    std::feraiseexcept(FE_DIVBYZERO);
    const int host_rounding = std::fegetround();
    const bool host_flagged = std::fetestexcept(FE_DIVBYZERO) != 0;
    if (arithmetic_follows_environment) {
        ASSERT_EQ(host_rounding, FE_UPWARD);
        ASSERT_TRUE(host_flagged);
    }
    volatile double one = 1.0;
    volatile double above_tie = 0x1p-54;
    {
        const RunFpEnvironment scope;
        EXPECT_EQ(std::fegetround(), FE_TONEAREST);
        EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO), 0);
        EXPECT_EQ(one + above_tie, 1.0);
    }
    EXPECT_EQ(std::fegetround(), host_rounding);
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO) != 0, host_flagged);
    if (arithmetic_follows_environment) {
        EXPECT_EQ(one + above_tie, 1.0 + 0x1p-52);
    }
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
}  // namespace fluxcal::testing
