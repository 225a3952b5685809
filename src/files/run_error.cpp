// SPDX-License-Identifier: BSD-3-Clause
#include "files/run_error.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/error_stream.h"
#include "files/fp_signal.h"
#include "files/step_locus.h"
#include "files/unit_table.h"

namespace fluxcal {

namespace {

// Set by the first report; a failure met while a report is made ends the process with 4.
bool error_in_progress = false;

TerminalAction terminal_action = nullptr;

void enter_report() {
    if (error_in_progress) end_process(ExitStatus::nested_failure);
    error_in_progress = true;
}

[[noreturn]] void report_run_error(std::string_view message) {
    enter_report();
    write_locus_line();
    write_traceback_line();
    close_all_units_quietly();
    write_error_piece("Zelkor runtime error: ", message, "\n");
    end_process(ExitStatus::run_error);
}

}  // namespace

void raise_run_error(ErrorKind kind) {
    if (kind == ErrorKind::operating_system) raise_system_error(errno);
    report_run_error(error_kind_text(static_cast<int>(kind)));
}

void raise_run_error(ErrorKind, std::string_view message) {
    report_run_error(message);
}

void raise_system_error(int error_number) {
    report_run_error(std::strerror(error_number));
}

void report_out_of_memory() {
    const int error_number = errno;
    enter_report();
    close_all_units_quietly();
    write_locus_line();
    write_traceback_line();
    write_error_piece("Operating system error: ", std::strerror(error_number),
                      "\nMemory allocation failed\n");
    end_process(ExitStatus::out_of_memory);
}

void report_internal_error(std::string_view text) {
    enter_report();
    write_locus_line();
    write_traceback_line();
    write_error_piece("Internal Error: ", text, "\n");
    end_process(ExitStatus::internal_error);
}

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

void clear_error_in_progress() {
    error_in_progress = false;
}

}  // namespace fluxcal
