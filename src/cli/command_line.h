// SPDX-License-Identifier: BSD-3-Clause
// What the command line asks for. Parsing looks at nothing but the arguments and, for each
// directory argument of a batch, whether it names a directory: a mistaken argument is caught
// before any file is read, created or written. The options come from the option table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/output.h"

namespace fluxcal::cli {

// The share of one of `count` independent jobs: positions index, index + count, ... of the list.
struct Shard {
    std::uint64_t index = 0;
    std::uint64_t count = 1;
};

struct BatchRequest {
    unsigned jobs = 0;  // 0: as many as the processors available to the process
    Shard shard{};
    std::optional<std::string> dirs_from{};  // "-" for standard input
    std::optional<std::string> rest_file{};  // where the directories left are listed
    std::vector<std::string> dirs{};
};

enum class Action { bare_run, help, version, check, batch, usage_error };

struct Command {
    Action action = Action::bare_run;
    BatchRequest batch{};       // the directories of a batch or of a check, and how to take them
    bool json = false;          // a check's findings as JSON Lines
    std::string usage_error{};  // the whole one-line message, without its line feed
};

// Options may stand anywhere among the directories, until "--" ends them.
Command parse_command_line(int argc, const char* const* argv);

// Writes the usage error's line on standard error; returns status_usage.
int report_usage_error(const std::string& line);

// The one-line message of a usage error: names the culprit and points to --help.
std::string usage_error_line(const std::string& problem);

// Whether the path names a directory (following symbolic links).
bool is_directory(const std::string& path);

}  // namespace fluxcal::cli
