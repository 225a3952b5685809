// SPDX-License-Identifier: BSD-3-Clause
// Where the run is: the step in progress, so that a report can name it.
#pragma once

#include <string_view>

#include "files/connection.h"
#include "files/number_text.h"

namespace fluxcal {

// Called immediately before each step of the run.
void set_step_locus(const char* source_name, int statement_number);

// Called by a read or write step as soon as it has found its unit.
void set_current_connection(const Connection& connection);

// Called at the end of every step that succeeds.
void end_step();

// The step in progress as plain facts; a statement number of 0 when none is.
struct LocusFacts {
    std::string_view source_name;
    int statement_number = 0;
    const Connection* connection = nullptr;  // the read or write step's connection, once found
};
LocusFacts current_locus();

// The line that names a step, handed to the sink as string_view parts (at most nine), formed
// without allocating. Nothing is handed on when no step is in progress. The unit and the name
// are given apart from the connection, so that a failure kept past its connection can form it.
template <typename Sink>
void form_locus_line(std::string_view source_name, int statement_number, bool has_unit,
                     UnitNumber unit, std::string_view name, Sink&& sink) {
    if (source_name.empty() || statement_number == 0) return;
    const NumberText line = integer_text(statement_number);
    const std::string_view head[] = {"At line ", line.view(), " of file ", source_name};
    if (!has_unit) {
        sink(head[0], head[1], head[2], head[3], std::string_view("\n"));
        return;
    }
    const NumberText unit_text = integer_text(unit);
    if (name.empty()) {
        sink(head[0], head[1], head[2], head[3], std::string_view(" (Unit "), unit_text.view(),
             std::string_view(")\n"));
        return;
    }
    // The name is shown with its whole declared length, trailing blanks included.
    sink(head[0], head[1], head[2], head[3], std::string_view(" (Unit "), unit_text.view(),
         std::string_view(" \""), name, std::string_view("\")\n"));
}

inline constexpr std::string_view traceback_line =
    "Traceback: not available, compile with -ftrace=frame or -ftrace=full\n";

// Writes the line that names the step in progress; nothing between steps.
void write_locus_line();

void write_traceback_line();

}  // namespace fluxcal
