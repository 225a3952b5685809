// SPDX-License-Identifier: BSD-3-Clause
// Whole runs of the frame inside the fuzzer's process. A run ends through the terminal action,
// which here unwinds back to the driver instead of ending the process; the driver then releases
// what the run left behind, so that every run starts from the same state.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace fluxcal::fuzzing {

struct RunOutcome {
    int status = -1;  // the status the process would have ended with
    std::string out;  // what went to descriptor 1
    std::string err;  // what went to descriptor 2
};

// Starts the run, then runs the body, which must end it (a stop or a report). Descriptors 1 and
// 2 are captured meanwhile; the sanitizers keep reporting on the original standard error.
RunOutcome run_in_process(const std::function<void()>& body);

// A private scratch directory for this process, made on first use.
const std::string& scratch_directory();

// Removes every file in the scratch directory.
void empty_scratch_directory();

// Writes a file with the bytes; aborts when the system refuses, which is no finding.
void write_scratch_file(const std::string& path, const std::string& bytes);

// Lays out a run's three inputs in the scratch directory and returns its path: the control file
// fluxcal.in, a file "curve" and a file "spectrum", cut from the input at its first two "\xff\xff"
// marks. The control file's slashes become underscores, so every name it gives stays inside.
const std::string& write_run_inputs(std::string_view input);
std::string read_scratch_file(const std::string& path);

// A finding of an oracle: the message on standard error, then abort, which libFuzzer records.
[[noreturn]] void fail(const std::string& what);

// Checks that an error report has its three lines: an optional locus line, the traceback line
// and the message line; returns the message.
std::string report_message(const std::string& err);

}  // namespace fluxcal::fuzzing
