// SPDX-License-Identifier: BSD-3-Clause
// One directory's check, section by section, as a function for any caller: the command line's
// check prints it, the Python package returns it.
#pragma once

#include <string>

#include "check/findings.h"

namespace fluxcal::check {

// The findings of the directory of the thread's run place (files/run_place.h).
Findings check_current_directory();

// One directory's findings, its name taken from the directory of the thread's run place: it is
// checked through a handle of its own, and neither the process's working directory nor any other
// thread's files are touched. The extrema are computed in the floating-point environment the
// caller has set, which for a run's digits is the run's (files/fp_environment.h).
Findings check_directory_findings(const std::string& directory);

}  // namespace fluxcal::check
