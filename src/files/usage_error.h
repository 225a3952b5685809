// SPDX-License-Identifier: BSD-3-Clause
// A mistaken command line, or a mistaken list of directories: nothing is read or run, and one
// line on standard error names the culprit.
#pragma once

#include <string>

namespace fluxcal {

// The sysexits convention's status for a mistaken command line.
inline constexpr int status_usage = 64;

// The one-line message of a usage error: names the culprit and points to --help.
std::string usage_error_line(const std::string& problem);

// Writes the usage error's line on standard error; returns status_usage.
int report_usage_error(const std::string& line);

}  // namespace fluxcal
