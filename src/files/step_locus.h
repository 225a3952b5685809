// Where the run is: the step in progress, so that a report can name it.
#pragma once

#include "files/connection.h"

namespace fluxcal {

struct StepLocus {
    const char* source_name = nullptr;       // set before each step, cleared after it
    int statement_number = 0;                // 0 when no step is in progress
    const Connection* connection = nullptr;  // the read or write step's connection, once found
};

const StepLocus& step_locus();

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
