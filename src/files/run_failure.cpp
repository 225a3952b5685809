// SPDX-License-Identifier: BSD-3-Clause
#include "files/run_failure.h"

#include "files/run_place.h"
#include "files/step_locus.h"
#include "files/unit_table.h"

namespace fluxcal {

namespace {

// A count rather than a flag, so that scopes can nest: with two open, the end of the inner one
// leaves 1 and failures are still thrown.
thread_local int caller_scopes = 0;

void append_parts(std::string& text, const auto&... parts) {
    (text.append(parts), ...);
}

}  // namespace

FailuresToCaller::FailuresToCaller() {
    ++caller_scopes;
}

FailuresToCaller::~FailuresToCaller() {
    --caller_scopes;
}

bool failures_go_to_caller() {
    return caller_scopes > 0;
}

std::string RunFailure::report() const {
    std::string locus;
    // With no step in progress nothing reaches the sink, so locus stays empty and the report opens
    // with the traceback line.
    form_locus_line(source_name, statement_number, has_unit, unit, file_name,
                    [&](const auto&... parts) { append_parts(locus, parts...); });
    std::string text;
    switch (status) {
        case ExitStatus::out_of_memory:
            append_parts(text, locus, traceback_line, system_error_head, reason, "\n",
                         memory_refused_text, "\n");
            break;
        case ExitStatus::internal_error:
            append_parts(text, locus, traceback_line, internal_error_head, reason, "\n");
            break;
        default:
            append_parts(text, locus, traceback_line, run_error_head, reason, "\n");
            break;
    }
    return text;
}

void throw_run_failure(ExitStatus status, int kind, std::string_view reason, int error_number) {
    RunFailure failure;
    failure.error_number = error_number;
    failure.status = status;
    failure.kind = kind;
    failure.reason = std::string(reason);
    const LocusFacts locus = current_locus();
    failure.source_name = std::string(locus.source_name);
    failure.statement_number = locus.statement_number;
    if (const Connection* connection = locus.connection) {
        failure.has_unit = true;
        failure.unit = connection->unit;
        failure.file_name = connection->name;
        failure.position = connection->channel.logical_position;
    }
    // As a report does, buffered output reaches its file; then nothing is left connected. Nothing
    // of that is given up for an interruption, which would leave units behind.
    run_place().interrupted = nullptr;
    // After an interruption the output left is not written: the call is to end now, and a file
    // that took no bytes for so long (a pipe without reader) would block its write-out for ever.
    if (kind == static_cast<int>(ErrorKind::interrupted)) drop_unwritten_output();
    close_all_units_quietly();
    release_all_units();
    end_step();
    throw RunFailed(std::move(failure));
}

}  // namespace fluxcal
