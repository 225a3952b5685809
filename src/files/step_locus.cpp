// SPDX-License-Identifier: BSD-3-Clause
#include "files/step_locus.h"

#include "files/error_stream.h"
#include "files/number_text.h"

namespace fluxcal {

namespace {

struct StepLocus {
    const char* source_name = nullptr;       // set before each step, cleared after it
    int statement_number = 0;                // 0 when no step is in progress
    const Connection* connection = nullptr;  // the read or write step's connection, once found
};

StepLocus locus;

}  // namespace

void set_step_locus(const char* source_name, int statement_number) {
    locus.source_name = source_name;
    locus.statement_number = statement_number;
    locus.connection = nullptr;
}

void set_current_connection(const Connection& connection) {
    locus.connection = &connection;
}

void end_step() {
    locus = StepLocus{};
}

void write_locus_line() {
    if (locus.source_name == nullptr || locus.statement_number == 0) return;
    const NumberText line = integer_text(locus.statement_number);
    const std::string_view head[] = {"At line ", line.view(), " of file ", locus.source_name};
    if (locus.connection == nullptr) {
        write_error_piece(head[0], head[1], head[2], head[3], "\n");
        return;
    }
    const NumberText unit = integer_text(locus.connection->unit);
    if (locus.connection->name.empty()) {
        write_error_piece(head[0], head[1], head[2], head[3], " (Unit ", unit.view(), ")\n");
        return;
    }
    // The name is shown with its whole declared length, trailing blanks included.
    write_error_piece(head[0], head[1], head[2], head[3], " (Unit ", unit.view(), " \"",
                      locus.connection->name, "\")\n");
}

void write_traceback_line() {
    write_error_piece("Traceback: not available, compile with -ftrace=frame or -ftrace=full\n");
}

}  // namespace fluxcal
