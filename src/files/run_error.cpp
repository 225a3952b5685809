// SPDX-License-Identifier: BSD-3-Clause
#include "files/run_error.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/error_stream.h"
#include "files/fp_signal.h"
#include "files/run_failure.h"
#include "files/step_locus.h"
#include "files/unit_table.h"

namespace fluxcal {

namespace {

// Set by the first report; a failure met while a report is made ends the process with 4. A
// thread's own, as every run's state is (run_place.h).
thread_local bool error_in_progress = false;

// One pointer for the whole process, unlike the flag above: an action set on one thread also ends
// the runs of the others.
TerminalAction terminal_action = nullptr;

// Has to come before a report's first write or close, so that a failure raised by those finds the
// flag set and ends with 4 instead of starting a second report.
void enter_report() {
    if (error_in_progress) end_process(ExitStatus::nested_failure);
    error_in_progress = true;
}

[[noreturn]] void report_run_error(ErrorKind kind, std::string_view message, int error_number = 0,
                                   ExitStatus status = ExitStatus::run_error) {
    // Tested before enter_report, so a thrown failure leaves the flag clear for the thread's next
    // run. The status parameter is not passed on: a refused file ends the process with 73 but
    // reaches a caller as 2.
    if (failures_go_to_caller())
        throw_run_failure(ExitStatus::run_error, static_cast<int>(kind), message, error_number);
    enter_report();
    write_locus_line();
    write_traceback_line();
    close_all_units_quietly();
    write_error_piece(run_error_head, message, "\n");
    end_process(status);
}

}  // namespace

void raise_run_error(ErrorKind kind) {
    // Reads errno as the caller left it, so no call that may change it can come between the
    // failure and this one.
    if (kind == ErrorKind::operating_system) raise_system_error(errno);
    report_run_error(kind, error_kind_text(static_cast<int>(kind)));
}

void raise_run_error(ErrorKind kind, std::string_view message) {
    report_run_error(kind, message);
}

void raise_system_error(int error_number) {
    report_run_error(ErrorKind::operating_system, std::strerror(error_number), error_number);
}

void raise_refused_file(std::string_view message) {
    report_run_error(ErrorKind::refused_file, message, 0, ExitStatus::refused_file);
}

void raise_interrupted() {
    report_run_error(ErrorKind::interrupted,
                     error_kind_text(static_cast<int>(ErrorKind::interrupted)));
}

void report_out_of_memory() {
    // Saved first, because the closes and writes below may change errno.
    const int error_number = errno;
    if (failures_go_to_caller())
        throw_run_failure(ExitStatus::out_of_memory, 0, std::strerror(error_number));
    enter_report();
    close_all_units_quietly();
    write_locus_line();
    write_traceback_line();
    write_error_piece(system_error_head, std::strerror(error_number), "\n", memory_refused_text,
                      "\n");
    end_process(ExitStatus::out_of_memory);
}

void report_internal_error(std::string_view text) {
    // Only the throw closes the units; the report below does not, and _exit drops what they still
    // buffer.
    if (failures_go_to_caller()) throw_run_failure(ExitStatus::internal_error, 0, text);
    enter_report();
    write_locus_line();
    write_traceback_line();
    write_error_piece(internal_error_head, text, "\n");
    end_process(ExitStatus::internal_error);
}

// Does not look for a FailuresToCaller scope: the process ends even inside one.
void report_fp_signal(int code) {
    write_error_piece(fp_signal_line(code).view());
    write_locus_line();
    write_traceback_line();
    close_all_units_quietly();
    end_process(ExitStatus::fp_signal);
}

void end_process(ExitStatus status) {
    if (terminal_action != nullptr) terminal_action(status);
    _exit(static_cast<int>(status));
}

void set_terminal_action(TerminalAction action) {
    terminal_action = action;
}

// Clears the calling thread's flag only, so it belongs on the thread whose run failed.
void clear_error_in_progress() {
    error_in_progress = false;
}

}  // namespace fluxcal
