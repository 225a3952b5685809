// SPDX-License-Identifier: BSD-3-Clause
// Starting the built tool from a child process: directly, or through a cross build's emulator.
#pragma once

#include <string>
#include <vector>

namespace fluxcal::testing {

// The tool a child can execute: the build's own, or, for a child that drops root's rights where
// the unprivileged user cannot reach the build's (a checkout under a directory only root may
// enter), a copy in a scratch directory open to it, made once and removed when the test ends.
std::string tool_for_child(bool as_unprivileged);

// Replaces the process with the tool given the arguments; ends it with 127 if that fails.
[[noreturn]] void exec_tool(const std::vector<std::string>& arguments,
                            const std::string& tool = FLUXCAL_BINARY);

}  // namespace fluxcal::testing
