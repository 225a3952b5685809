// SPDX-License-Identifier: BSD-3-Clause
// The library error seam: a caller in the same process takes a run's failure back as an
// exception instead of the report on standard error and the end of the process.
//
// While a FailuresToCaller scope is alive on a thread, every report raised on that thread (a run
// error, the out-of-memory report, an internal error) throws RunFailed instead: nothing is
// written on descriptor 2, the process goes on, and the failure carries the parts the report
// would have shown. As the report does, the throw first writes out and closes every connected
// unit; it then also disconnects them and ends the step, so that the unit table is empty and
// the next step starts afresh (a caller that had the standard streams connected connects them
// again). Without a scope the bare run's behaviour is untouched.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "files/connection.h"
#include "files/run_error.h"

namespace fluxcal {

// The heads of the report's message lines.
inline constexpr std::string_view run_error_head = "Zelkor runtime error: ";
inline constexpr std::string_view system_error_head = "Operating system error: ";
inline constexpr std::string_view memory_refused_text = "Memory allocation failed";
inline constexpr std::string_view internal_error_head = "Internal Error: ";

struct RunFailure {
    ExitStatus status = ExitStatus::run_error;  // the status the bare run would have ended with
    int kind = 0;              // the ErrorKind number of a run error; 0 for the other reports
    std::string source_name;   // empty when no step was in progress
    int statement_number = 0;  // 0 when no step was in progress
    bool has_unit = false;     // a read or write step had found its unit
    UnitNumber unit = 0;
    std::string file_name;  // the unit's name, whole declared length; empty for a standard stream
    std::int64_t position = -1;  // the unit's byte position in its file when it failed; else -1
    std::string reason;          // the message: the kind's text, the system's or the step's own
    int error_number = 0;        // the system's error number of an operating system error; else 0

    // The report exactly as the bare run writes it on standard error.
    std::string report() const;
};

class RunFailed : public std::exception {
  public:
    explicit RunFailed(RunFailure failure) : failure_(std::move(failure)) {}
    const RunFailure& failure() const { return failure_; }
    const char* what() const noexcept override { return failure_.reason.c_str(); }

  private:
    RunFailure failure_;
};

// Scopes nest; the outermost one's end gives the reports back to the bare run's behaviour.
class FailuresToCaller {
  public:
    FailuresToCaller();
    ~FailuresToCaller();
    FailuresToCaller(const FailuresToCaller&) = delete;
    FailuresToCaller& operator=(const FailuresToCaller&) = delete;
};

// Whether a scope is alive on this thread.
bool failures_go_to_caller();

// For the reports themselves: the step locus and its unit taken, the units closed and released,
// then the throw.
[[noreturn]] void throw_run_failure(ExitStatus status, int kind, std::string_view reason,
                                    int error_number = 0);

}  // namespace fluxcal
