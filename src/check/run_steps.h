// SPDX-License-Identifier: BSD-3-Clause
// The read steps of a run on each input file, taken as the run takes them (the units, statement
// numbers and items of the step table) and logged step by step. A failing step raises its run
// error, which the caller takes back. No write step is taken, so nothing is written; the caller
// makes sure that every file opened here exists, so that nothing is created either.
#pragma once

#include <string_view>

#include "check/step_log.h"

namespace fluxcal::check {

// Statements 27 to 36: the five settings of fluxcal.in.
void read_control_settings(StepLog& log);

// Statements 38 to 46, without the terminal line: the first record, the rewind, the 67 grid
// points.
void read_curve_file(StepLog& log, std::string_view name);

// Statements 56 to 77: the header and the points the header counts, then, past that count, the
// further point records the run never reads, until a step fails (at the latest at the end of
// the file).
void read_spectrum_file(StepLog& log, std::string_view name);

// The open step of an existing output file and the check that its first write step makes
// before any data moves: the unit must not have been opened read-only. Nothing is written.
// Statements 79 and 81.
void probe_output_file(StepLog& log, std::string_view name);

// The same for minimum.out: statements 95 and 96.
void probe_extrema_file(StepLog& log);

}  // namespace fluxcal::check
