// SPDX-License-Identifier: BSD-3-Clause
// fluxcal --check: reads the input files of a run the way the run reads them and says in plain
// words what the run would take from them, what looks like a mistake, and where the run would
// fail. It writes nothing and creates nothing.
#pragma once

#include <string>
#include <vector>

namespace fluxcal {

// Checks each directory (the current one when none is given) and prints the findings on
// standard output. Returns 0 when there is nothing to say, 1 for warnings only, 2 when the run
// would fail in one of the directories.
int check_inputs(const std::vector<std::string>& directories);

}  // namespace fluxcal
