// SPDX-License-Identifier: BSD-3-Clause
#include "check/directory_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "check/sections.h"

namespace fluxcal::check {

Findings check_current_directory() {
    Findings findings;
    const std::optional<ControlSettings> control = check_control(findings);
    if (!control) return findings;
    const CurveFacts curve = check_curve(findings, *control);
    check_scales(findings, *control, curve);
    check_spectrum(findings, *control);
    check_outputs(findings, *control);
    return findings;
}

Findings check_directory_findings(const std::string& directory) {
    const int start = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Findings findings;
    if (chdir(directory.c_str()) != 0) {
        findings.fail_to_check(
            "directory-not-entered",
            "cannot enter " + in_double_quotes(directory) + ": " + std::strerror(errno));
    } else {
        findings = check_current_directory();
    }
    if (start >= 0) {
        if (fchdir(start) != 0) {
            // The directory left cannot be entered again; the findings stand all the same.
        }
        close(start);
    }
    return findings;
}

}  // namespace fluxcal::check
