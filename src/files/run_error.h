// SPDX-License-Identifier: BSD-3-Clause
// Ending a run. Each report is written on the unbuffered error stream and ends the process;
// none of these returns to the step that called it.
#pragma once

#include <string_view>

#include "files/error_kind.h"

namespace fluxcal {

// Every status a run ends with, each set by one way of ending below.
enum class ExitStatus : int {
    success = 0,         // stop: the normal end
    out_of_memory = 1,   // report_out_of_memory
    run_error = 2,       // raise_run_error, raise_system_error
    internal_error = 3,  // report_internal_error
    nested_failure = 4,  // any report begun while another is being made
    fp_signal = 95,      // report_fp_signal
    refused_file = 73,   // raise_refused_file in a batch's run
};

// The three-line report (locus, traceback, message) with status 2. Without a message the kind's
// text is shown, or for an operating system error the system's text for the current errno.
[[noreturn]] void raise_run_error(ErrorKind kind);
[[noreturn]] void raise_run_error(ErrorKind kind, std::string_view message);

// An operating system error with the system's text for the given error number.
[[noreturn]] void raise_system_error(int error_number);

// A confined or library open does not take what stands under the name (see run_place.h): the
// report of a run error with the message, with status 73 in a batch's run (as a batch's refused
// log) and the run error's status for the library.
[[noreturn]] void raise_refused_file(std::string_view message);

// The library's caller took a signal while a call blocked: the run error of the interrupted kind,
// for the caller to turn into its own interruption.
[[noreturn]] void raise_interrupted();

// The system refused memory: status 1.
[[noreturn]] void report_out_of_memory();

// An invariant of the input and output layers is broken: status 3, buffered output is lost.
[[noreturn]] void report_internal_error(std::string_view text);

// The floating-point signal with its detail code: status 95. Safe inside the signal's handler:
// it allocates nothing and neither tests nor sets the report-in-progress flag.
[[noreturn]] void report_fp_signal(int code);

// Ends the process at once with the status; nothing more is written. Every end of a run, normal
// or not, goes through here and then through the terminal action.
[[noreturn]] void end_process(ExitStatus status);

// What ends the process: by default _exit with the status. A driver that runs the frame many
// times inside one process (the fuzz targets) installs an action that unwinds back to itself,
// for example by throwing; an action that returns is followed by _exit all the same. Null
// restores the default.
using TerminalAction = void (*)(ExitStatus status);
void set_terminal_action(TerminalAction action);

// For such a driver before its next run: the report that ended the last run no longer counts as
// in progress, so that the next run's first failure is reported as a first one.
void clear_error_in_progress();

}  // namespace fluxcal
