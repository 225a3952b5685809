// SPDX-License-Identifier: BSD-3-Clause
// Reading back why a run failed, from its log.
#pragma once

#include <string>

namespace fluxcal::cli {

// The message line of the report a failed run left at the end of its log: the last line that
// begins as a report's message does. The run's own lines on standard output begin with a blank,
// so none of them is taken for it, even where it stands between a report's lines.
std::string report_message_line(const std::string& log_path);

// The text a batch shows for a run ended by a signal.
std::string killed_by_signal_text(int signal_number);

}  // namespace fluxcal::cli
