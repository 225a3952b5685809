// SPDX-License-Identifier: BSD-3-Clause
// What the command line asks for. Parsing looks at nothing but the arguments and, for each
// directory argument of a batch, whether it names a directory: a mistaken argument is caught
// before any file is read, created or written. The options come from the option table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/request.h"
#include "files/usage_error.h"

namespace fluxcal::cli {

enum class Action { bare_run, help, version, check, batch, verify, usage_error };

struct Command {
    Action action = Action::bare_run;
    batch::BatchRequest batch{};  // the directories of a batch or of a check, and how to take them
    bool json = false;            // a check's findings as JSON Lines
    std::optional<std::string> manifest{};  // where a bare run or a batch appends its records
    std::optional<std::string> verify{};    // the manifest a verification reads
    std::string usage_error{};              // the whole one-line message, without its line feed
};

// Options may stand anywhere among the directories, until "--" ends them.
Command parse_command_line(int argc, const char* const* argv);

// Whether the path names a directory (following symbolic links).
bool is_directory(const std::string& path);

}  // namespace fluxcal::cli
