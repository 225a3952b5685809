// SPDX-License-Identifier: BSD-3-Clause
// Starting the built tool from a child process: directly, or through a cross build's emulator.
#pragma once

#include <string>
#include <vector>

namespace fluxcal::testing {

// Replaces the process with the built tool given the arguments; ends it with 127 if that fails.
[[noreturn]] void exec_tool(const std::vector<std::string>& arguments);

}  // namespace fluxcal::testing
