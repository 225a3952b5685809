// SPDX-License-Identifier: BSD-3-Clause
#include "cli/input_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/check/sections.h"
#include "cli/output.h"
#include "files/fp_environment.h"

namespace fluxcal {

namespace {

// Runs the sections in the order their results are needed: the control settings are read first
// because every later section is judged against them, and the curve's facts go on to the scales.
// Without settings, the findings hold only what the control section said.
Findings check_directory() {
    Findings findings;
    const std::optional<ControlSettings> control = check_control(findings);
    if (!control) return findings;
    const CurveFacts curve = check_curve(findings, *control);
    check_scales(findings, *control, curve);
    check_spectrum(findings, *control);
    check_outputs(findings, *control);
    return findings;
}

}  // namespace

int check_inputs(const std::vector<std::string>& directories) {
    // The extrema are computed as a run computes them.
    set_fp_environment();
    const std::vector<std::string> targets =
        directories.empty() ? std::vector<std::string>{"."} : directories;
    // Held open so that each relative name is resolved from the starting directory: given a and b,
    // the second is entered as b, not as a/b.
    const int start = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int status = check_clean;
    cli::ReportOutput out;
    for (std::size_t k = 0; k < targets.size(); ++k) {
        const std::string& directory = targets[k];
        if (k > 0) out.write("\n");
        out.write("Checking " + directory + " (read only: nothing is written or created)\n");
        if ((start >= 0 && fchdir(start) != 0) || chdir(directory.c_str()) != 0) {
            out.write("  cannot enter " + quoted(directory) + ": " + std::strerror(errno) + "\n");
            // The largest of the check statuses, so no later directory lowers it; the loop goes on
            // to the rest.
            status = check_fails;
            continue;
        }
        const Findings findings = check_directory();
        out.write(findings.text());
        // The worst directory decides: warnings (1) followed by a directory with nothing to say
        // (0) stay 1.
        status = std::max(status, findings.status());
    }
    if (start >= 0) close(start);
    // Findings that did not reach their reader leave the run unchecked.
    return out.final_status(status);
}

}  // namespace fluxcal
