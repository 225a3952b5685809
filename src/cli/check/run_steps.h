// SPDX-License-Identifier: BSD-3-Clause
// The read steps of a run on each input file, taken as the run takes them (the same units,
// statement numbers and items) and logged step by step. Each runs inside a reading child: a
// failing step ends it with the run's report. No write step is taken, so nothing is written; the
// caller makes sure that every file opened here exists, so that nothing is created either.
#pragma once

#include <string_view>

#include "cli/check/reading_log.h"
#include "files/connection.h"

namespace fluxcal::cli {

// Statements 27 to 36: the five settings of fluxcal.in.
void read_control_settings(ReadingLog& log);

// Statements 38 to 46, without the terminal line: the first record, the rewind, the 67 grid
// points.
void read_curve_file(ReadingLog& log, std::string_view name);

// Statements 56 to 77: the header and the points the header counts, then, past that count, the
// further point records the run never reads, until the file ends or the log is full.
void read_spectrum_file(ReadingLog& log, std::string_view name);

// The open step of an existing output file and the check that its first write step makes
// before any data moves: the unit must not have been opened read-only. Nothing is written.
void probe_output_file(ReadingLog& log, int open_statement, int write_statement, UnitNumber unit,
                       std::string_view name);

}  // namespace fluxcal::cli
