// SPDX-License-Identifier: BSD-3-Clause
// Runs the built fluxcal with arguments, in a directory, and the files of a test's directories.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/child.h"

namespace fluxcal::testing {

struct ToolCommand {
    std::vector<std::string> args{};
    std::string directory{};  // where the tool starts
    std::string input{};      // its standard input
    ChildSetup setup{};       // further preparation; directory and input are set from above
};

ChildOutcome run_tool(const ToolCommand& command);

// A process started without waiting: for signals sent while it runs.
struct StartedTool {
    pid_t pid;
    int out;  // files holding its standard output and error, read after it ends
    int err;
};
// `prepare` runs in the child just before the tool is started.
StartedTool start_tool(const std::vector<std::string>& args, const std::string& directory,
                       const std::function<void()>& prepare = {});
// Waits for it to end; after 30 seconds it is killed, and the outcome shows SIGKILL. With a
// usage, the process's resource usage is stored there (ru_maxrss: its peak memory in KiB).
ChildOutcome finish_tool(const StartedTool& tool, rusage* usage = nullptr);

// Every file under a directory, by path relative to it, with its content.
using Tree = std::map<std::string, std::string>;
Tree read_tree(const std::string& root);

// Writes the files (relative path to content), making the directories they need.
void write_tree(const std::string& root, const Tree& files);

// The example's three input files.
Tree example_inputs();

// The lines of a text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace fluxcal::testing
