// SPDX-License-Identifier: BSD-3-Clause
// fluxcal --check: reads the input files of a run the way the run reads them and says in plain
// words (or as JSON Lines) what the run would take from them, what looks like a mistake, and
// where the run would fail. It writes nothing and creates nothing.
#pragma once

#include <string>
#include <vector>

#include "check/directory_check.h"

namespace fluxcal::check {

struct CheckOptions {
    unsigned jobs = 1;  // directories checked at once, each in a process of its own
    bool json = false;  // one JSON object per directory on a line, instead of the text
};

// Checks each directory and prints the findings on standard output, in the order of the list.
// Returns the worst status: 0 when there is nothing to say, 1 for warnings only, 2 when the run
// would fail in one of the directories.
int check_inputs(const std::vector<std::string>& directories, const CheckOptions& options);

}  // namespace fluxcal::check
