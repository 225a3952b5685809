// SPDX-License-Identifier: BSD-3-Clause
#include "files/step_locus.h"

#include "files/error_stream.h"
#include "files/run_watch.h"

namespace fluxcal {

namespace {

struct StepLocus {
    const char* source_name = nullptr;       // set before each step, cleared after it
    int statement_number = 0;                // 0 when no step is in progress
    const Connection* connection = nullptr;  // the read or write step's connection, once found
};

thread_local StepLocus locus;  // the run's own, as every run's state is (run_place.h)

}  // namespace

void set_step_locus(const char* source_name, int statement_number) {
    locus.source_name = source_name;
    locus.statement_number = statement_number;
    // Dropped so that a failure before the new step finds its unit does not name the previous
    // step's unit.
    locus.connection = nullptr;
}

void set_current_connection(const Connection& connection) {
    // Only the address is kept, so the connection has to outlive the step or be cleared from here
    // by end_step.
    locus.connection = &connection;
}

void end_step() {
    locus = StepLocus{};
}

LocusFacts current_locus() {
    // A string_view cannot be built from a null pointer, so between steps the empty defaults are
    // returned.
    if (locus.source_name == nullptr) return {};
    return {locus.source_name, locus.statement_number, locus.connection};
}

void write_locus_line() {
    const LocusFacts facts = current_locus();
    if (const RunWatch* watch = run_watch();
        watch != nullptr && watch->reporting != nullptr && facts.statement_number != 0)
        watch->reporting(facts.statement_number);
    const Connection* connection = facts.connection;
    form_locus_line(facts.source_name, facts.statement_number, connection != nullptr,
                    connection != nullptr ? connection->unit : 0,
                    connection != nullptr ? std::string_view(connection->name) : std::string_view{},
                    [](const auto&... parts) { write_error_piece(parts...); });
}

void write_traceback_line() {
    write_error_piece(traceback_line);
}

}  // namespace fluxcal
