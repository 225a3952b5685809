// SPDX-License-Identifier: BSD-3-Clause
#include "files/fp_environment.h"

#include <cstdint>

#if !defined(__x86_64__) && !defined(__aarch64__)
#include <cfenv>
#endif

namespace fluxcal {

#if defined(__x86_64__)

namespace {
// x87 control word: all six exceptions masked, 64-bit significand, round to nearest even.
constexpr std::uint16_t x87_control_word = 0x037F;
// SSE control register: all six exceptions masked, round to nearest, flags clear, neither
// flush to zero nor denormals taken as zero.
constexpr std::uint32_t sse_control = 0x1F80;
}  // namespace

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

#else

void set_fp_environment() {
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
}

#endif

}  // namespace fluxcal
