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

// The directories a started program searches for the programs it starts in turn: the system's
// own, whatever the caller's PATH holds (a pyenv or conda python3 first on it, say).
inline constexpr const char* system_path = "/usr/bin:/bin";

// Replaces the process with the program at its full path, which is also its argv[0], given the
// arguments; its environment is the caller's with PATH set to system_path. Ends the process with
// 127 if that fails.
[[noreturn]] void exec_program(const std::string& path, const std::vector<std::string>& arguments);

// Whether the program so started, in a child, ends with status 0: whether a package it needs is
// there, for one.
bool program_succeeds(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace fluxcal::testing
