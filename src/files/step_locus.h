// SPDX-License-Identifier: BSD-3-Clause
// Where the run is: the step in progress, so that a report can name it.
#pragma once

#include "files/connection.h"

namespace fluxcal {

// Called immediately before each step of the run.
void set_step_locus(const char* source_name, int statement_number);

// Called by a read or write step as soon as it has found its unit.
void set_current_connection(const Connection& connection);

// Called at the end of every step that succeeds.
void end_step();

// Writes the line that names the step in progress; nothing between steps.
void write_locus_line();

void write_traceback_line();

}  // namespace fluxcal
