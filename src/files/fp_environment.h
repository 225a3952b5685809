// SPDX-License-Identifier: BSD-3-Clause
// The floating-point environment every run computes in.
#pragma once

namespace fluxcal {

// Clears the pending exception flags and sets rounding to nearest with ties to even, every
// exception masked (none traps) and subnormals kept (no flush to zero). On x86-64 the x87 unit
// also gets its 64-bit significand, the precision the run's extended arithmetic is carried out
// in; elsewhere that arithmetic is done in software and needs nothing from the environment.
void set_fp_environment();

}  // namespace fluxcal
