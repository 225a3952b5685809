// SPDX-License-Identifier: BSD-3-Clause
// Reading an input file in a child process. A read step that fails ends its process with the
// run's own report, so the check lets a child take the steps and looks afterwards at the log it
// filled and the report it wrote.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "cli/check/reading_log.h"

namespace fluxcal::cli {

// Memory for a log of the given number of entries, shared with the children started after it.
class SharedLog {
  public:
    explicit SharedLog(std::size_t capacity);
    ~SharedLog();
    SharedLog(const SharedLog&) = delete;
    SharedLog& operator=(const SharedLog&) = delete;

    ReadingLog& log() { return *log_; }

  private:
    ReadingLog* log_;
    std::size_t size_;
};

struct ChildEnd {
    int status = -1;     // the exit status; -1 when a signal ended the child
    std::string report;  // what the child wrote on its standard error
};

// The bytes the descriptor gives up to its end or its first failure, a read that a signal
// interrupted being repeated.
std::string read_to_end(int descriptor);

// Runs the reading in a child started as a run starts, in the current directory, with its
// standard input and output on the null device and its standard error captured. The reading
// returns when every step succeeded; the child then ends with status 0.
ChildEnd run_reading_child(ReadingLog& log, const std::function<void(ReadingLog&)>& reading);

// The message of a report: its last line, after the prefix that names the report's kind.
std::string report_message(std::string_view report);

}  // namespace fluxcal::cli
