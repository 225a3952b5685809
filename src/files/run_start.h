// SPDX-License-Identifier: BSD-3-Clause
// The frame of a run: its start and its normal end.
#pragma once

namespace fluxcal {

// Connects the standard streams, sets the floating-point environment and the signal
// dispositions, and routes every refused allocation to the out-of-memory report.
void start_run();

// The final step: closes every unit and ends the process with status 0, printing nothing.
// Output that cannot be written out is a run error of this step instead.
[[noreturn]] void stop();

}  // namespace fluxcal
