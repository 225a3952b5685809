// SPDX-License-Identifier: BSD-3-Clause
// Reading back why a run failed, from the report at the end of its log.
#pragma once

#include <string>
#include <string_view>

namespace fluxcal::batch {

// What a failed run's report says.
struct RunReport {
    int statement = 0;      // the step's statement number; 0 when no locus line was found
    bool has_file = false;  // the locus line named the step's unit and file
    std::string file;       // that file's name without its trailing blanks
    // The last line that begins as a report's message does, or else the last line that is not
    // empty, or else a fixed text that says there is none.
    std::string message_line;
};

// The run's own lines on standard output begin with a blank, so none of them is taken for a
// report's line, even where one stands between them.
RunReport parse_run_report(std::string_view log);

// The report at the end of the log open on the descriptor (read from its start, whatever the
// descriptor's offset); only the end of a long log is read.
RunReport read_run_report(int log_descriptor);

// "at statement 61 (reading the spectrum header of star.dat): End of file", or ": " and the
// message line when the report has no locus.
std::string failure_text(const RunReport& report);

// The text a batch shows for a run ended by a signal: "killed by signal 2 (SIGINT)".
std::string killed_by_signal_text(int signal_number);

}  // namespace fluxcal::batch
