// SPDX-License-Identifier: BSD-3-Clause
#include "files/usage_error.h"

#include "files/report_output.h"

namespace fluxcal {

std::string usage_error_line(const std::string& problem) {
    return "fluxcal: " + problem + "; see 'fluxcal --help'";
}

int report_usage_error(const std::string& line) {
    write_text(2, line + "\n");
    return status_usage;
}

}  // namespace fluxcal
