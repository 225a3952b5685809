// SPDX-License-Identifier: BSD-3-Clause
// The floating-point environment every run computes in.
#pragma once

#include <cfenv>

namespace fluxcal {

// Clears the pending exception flags and sets rounding to nearest with ties to even, every
// exception masked (none traps) and subnormals kept (no flush to zero), on every processor the
// tool builds for. On x86 the x87 unit also gets its 64-bit significand, the precision the run's
// extended arithmetic is carried out in on x86-64; elsewhere that arithmetic is done in software
// and needs nothing from the environment.
void set_fp_environment();

// For a caller inside a host process: while it lives, the run's environment is in place; at its
// end the host's is back, its pending flags included.
class RunFpEnvironment {
  public:
    RunFpEnvironment() {
        std::fegetenv(&host_);
        set_fp_environment();
    }
    ~RunFpEnvironment() { std::fesetenv(&host_); }
    RunFpEnvironment(const RunFpEnvironment&) = delete;
    RunFpEnvironment& operator=(const RunFpEnvironment&) = delete;

  private:
    std::fenv_t host_;
};

}  // namespace fluxcal
