// SPDX-License-Identifier: BSD-3-Clause
// One directory's check, section by section, as a function for any caller: the command line's
// check prints it, the Python package returns it.
#pragma once

#include <string>

#include "check/findings.h"

namespace fluxcal::check {

// The findings of the current directory.
Findings check_current_directory();

// One directory's findings for a caller in the same process (the Python package): the process's
// current directory is that directory while it is checked, and the caller's own again after,
// so no other thread may depend on it meanwhile. The extrema are computed in the floating-point
// environment the caller has set, which for a run's digits is the run's (files/fp_environment.h).
Findings check_directory_findings(const std::string& directory);

}  // namespace fluxcal::check
