// SPDX-License-Identifier: BSD-3-Clause
#include "check/directory_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "check/sections.h"
#include "files/run_place.h"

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
    // Only a handle on the directory: searching it is all the check needs, and it is entered
    // through the handle, never by the process.
    const int handle =
        openat(run_place().directory, directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    Findings findings;
    if (handle < 0) {
        findings.fail_to_check(
            "directory-not-entered",
            "cannot enter " + in_double_quotes(directory) + ": " + std::strerror(errno));
        return findings;
    }
    RunPlace place = run_place();
    place.directory = handle;
    {
        const RunPlaceScope scope(place);
        findings = check_current_directory();
    }
    close(handle);
    return findings;
}

}  // namespace fluxcal::check
