// SPDX-License-Identifier: BSD-3-Clause
#include "files/fp_environment.h"

#include <cstdint>

namespace fluxcal {

// Each processor's control register is written whole, so that nothing a parent process or a
// library left in it (a rounding direction, a trap, flush to zero) reaches the run. Every flag
// pending is cleared with it.

#if defined(__x86_64__) || defined(__i386__)

namespace {
// x87 control word: all six exceptions masked, 64-bit significand, round to nearest even.
constexpr std::uint16_t x87_control_word = 0x037F;
// SSE control register: all six exceptions masked, round to nearest, flags clear, neither
// flush to zero nor denormals taken as zero.
constexpr std::uint32_t sse_control = 0x1F80;
}  // namespace

// On 32-bit x86 the build computes binary64 and binary32 with SSE2, which the x87 unit would
// round twice; the unit is set all the same, for any library code that still uses it.
void set_fp_environment() {
    const std::uint16_t control = x87_control_word;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(control));
    const std::uint32_t mxcsr = sse_control;
    asm volatile("ldmxcsr %0" : : "m"(mxcsr));
}

#elif defined(__aarch64__)

// FPCR all zero: round to nearest (RMode 0), no flush to zero (FZ, FZ16), NaNs propagated
// rather than replaced (DN), and no exception trap enabled. FPSR zero: no flag pending.
void set_fp_environment() {
    const std::uint64_t control = 0;
    asm volatile("msr fpcr, %0\n\tmsr fpsr, %0" : : "r"(control));
}

#elif defined(__arm__) && !defined(__SOFTFP__)

// FPSCR all zero: no flag pending, no trap enabled, round to nearest (RMode 0), no flush to zero
// (FZ), NaNs propagated (DN), scalar operations (Len and Stride 0).
void set_fp_environment() {
    const std::uint32_t control = 0;
    asm volatile("vmsr fpscr, %0" : : "r"(control));
}

#elif defined(__powerpc64__)

// FPSCR all zero: no flag pending, no trap enabled, IEEE mode (NI clear: no flush to zero) and
// round to nearest (RN 0). The register is written from the bits of a binary64 zero.
void set_fp_environment() {
    const double control = 0.0;
    asm volatile("mtfsf 0xff, %0" : : "d"(control));
}

#elif defined(__s390x__)

// FPC all zero: every IEEE exception masked, no flag pending, round to nearest (mode 0). The
// format has no flush-to-zero control.
void set_fp_environment() {
    const std::uint32_t control = 0;
    asm volatile("sfpc %0" : : "d"(control));
}

#elif defined(__riscv)

// fcsr zero: round to nearest (frm 0) and no flag pending. The architecture has neither traps nor
// flush to zero.
void set_fp_environment() {
    asm volatile("csrw fcsr, zero");
}

#elif defined(__mips__) && defined(__mips_hard_float)

namespace {
// FCSR bits left as they are: the condition codes (23, 25-31), which record comparisons, and the
// NaN and absolute-value encodings (18-19), which the core fixes.
constexpr std::uint32_t fcsr_kept = 0xFE8C0000;
}  // namespace

// FCSR otherwise zero: round to nearest (RM 0), no flag or cause pending, no trap enabled, and
// subnormals kept (FS, FO and FN clear).
void set_fp_environment() {
    std::uint32_t control;
    asm volatile("cfc1 %0, $31" : "=r"(control));
    control &= fcsr_kept;
    asm volatile("ctc1 %0, $31" : : "r"(control));
}

#else

// The C library's startup environment: round to nearest and no trap, flags clear. Where the
// arithmetic is done in software (ARM without a floating-point unit, as on armel), it rounds to
// nearest, keeps subnormals and never traps whatever the environment says; the library's is
// set all the same, so that a library reading it sees the run's.
void set_fp_environment() {
    std::fesetenv(FE_DFL_ENV);
    std::feclearexcept(FE_ALL_EXCEPT);
}

#endif

}  // namespace fluxcal
