// SPDX-License-Identifier: BSD-3-Clause
// The correction run: from the control file to the extrema file, then the stop.
#pragma once

namespace fluxcal {

// Runs every step in order; ends the process (status 0 at the stop, or a run error's report).
[[noreturn]] void run_correction();

}  // namespace fluxcal
