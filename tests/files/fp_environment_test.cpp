// SPDX-License-Identifier: BSD-3-Clause
// The floating-point environment on aarch64: FPCR and FPSR as a run starts with them (the x87
// side is checked with the run start), and the run's environment set for a while in a host.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <limits>

#include "files/fp_environment.h"

namespace fluxcal {
namespace {

#if defined(__aarch64__)
std::uint64_t read_fpcr() {
    std::uint64_t value;
    asm volatile("mrs %0, fpcr" : "=r"(value));
    return value;
}

void write_fpcr(std::uint64_t value) {
    asm volatile("msr fpcr, %0" : : "r"(value));
}

TEST(FpEnvironment, NearestNoFlushToZeroNoTrapsOnAarch64) {
    // Start from round toward zero (RMode 3) with flush to zero (FZ) and default NaNs (DN).
    write_fpcr((std::uint64_t{3} << 22) | (std::uint64_t{1} << 24) | (std::uint64_t{1} << 25));
    set_fp_environment();
    EXPECT_EQ(read_fpcr(), 0u);
    // A subnormal result survives, and 1 + 2^-53 + 2^-60 rounds up to the next double.
    volatile double tiny = std::numeric_limits<double>::min();
    volatile double half = 0.5;
    EXPECT_EQ(tiny * half, std::numeric_limits<double>::denorm_min() * 0x1p51);
    volatile double one = 1.0;
    volatile double above_half_step = 0x1p-53 + 0x1p-60;
    EXPECT_EQ(one + above_half_step, 1.0 + 0x1p-52);
}
#endif

// A host that rounds upward with a flag pending gets both back after the run's scope; inside it
// a sum rounds to nearest.
TEST(FpEnvironment, ScopeSetsTheRunsAndGivesTheHostsBack) {
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_UPWARD);
    std::feraiseexcept(FE_DIVBYZERO);
    volatile double one = 1.0;
    volatile double above_tie = 0x1p-54;
    {
        const RunFpEnvironment scope;
        EXPECT_EQ(std::fegetround(), FE_TONEAREST);
        EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO), 0);
        EXPECT_EQ(one + above_tie, 1.0);
    }
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    EXPECT_NE(std::fetestexcept(FE_DIVBYZERO), 0);
    EXPECT_EQ(one + above_tie, 1.0 + 0x1p-52);
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
}  // namespace fluxcal
