// SPDX-License-Identifier: BSD-3-Clause
#include "support/tool_exec.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "support/child.h"
#include "tool_launcher.h"

namespace fluxcal::testing {

namespace {

// Finds a path of the tool that a child can execute, and replaces a process with that tool or with
// another program. tool_for_child belongs before the fork: a copy made in a child would not be
// removed, since neither exec nor _exit runs destructors. The exec functions never return, which
// suits them to the body given to run_child.
bool unprivileged_can_execute(const std::string& path) {
    // access checks the real user id, which setuid changes too when root calls it. A child that
    // cannot drop its rights ends with 113, which also counts as no.
    const ChildOutcome outcome = run_child(
        [&path] { _exit(access(path.c_str(), X_OK) == 0 ? 0 : 1); }, {.as_unprivileged = true});
    return outcome.exit_status == 0;
}

// A copy of the build's tool in a scratch directory of its own, removed with the object.
class ToolCopy {
  public:
    ToolCopy() {
        char pattern[] = "/tmp/fluxcal-tool-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        directory_ = pattern;
        // mkdtemp makes the directory for its owner only; other users need search rights on it to
        // reach the copy.
        chmod(directory_.c_str(), 0755);
        path_ = directory_ + "/fluxcal";
        std::filesystem::copy_file(FLUXCAL_BINARY, path_);
        chmod(path_.c_str(), 0755);
    }
    ~ToolCopy() {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    ToolCopy(const ToolCopy&) = delete;
    ToolCopy& operator=(const ToolCopy&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string directory_;
    std::string path_;
};

}  // namespace

std::string tool_for_child(bool as_unprivileged) {
    // Without root no rights are dropped, so the child has the caller's own access.
    if (!as_unprivileged || geteuid() != 0) return FLUXCAL_BINARY;
    static const bool reachable = unprivileged_can_execute(FLUXCAL_BINARY);
    if (reachable) return FLUXCAL_BINARY;
    static const ToolCopy copy;
    return copy.path();
}

void exec_tool(const std::vector<std::string>& arguments, const std::string& tool) {
    // The emulator's words (none for a native build), the tool, then the arguments.
    std::vector<char*> words;
    for (const char* const* word = tool_launcher; *word != nullptr; ++word) {
        words.push_back(const_cast<char*>(*word));
    }
    words.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& argument : arguments)
        words.push_back(const_cast<char*>(argument.c_str()));
    words.push_back(nullptr);
    execv(words[0], words.data());
    _exit(127);
}

void exec_program(const std::string& path, const std::vector<std::string>& arguments) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // The equals sign in the prefix keeps variables whose names merely begin with PATH.
        if (!std::string_view(*variable).starts_with("PATH=")) environment.emplace_back(*variable);
    }
    environment.push_back(std::string("PATH=") + system_path);
    std::vector<char*> words{const_cast<char*>(path.c_str())};
    for (const std::string& argument : arguments)
        words.push_back(const_cast<char*>(argument.c_str()));
    words.push_back(nullptr);
    // Pointers are taken only once environment is complete, since growing the vector can move its
    // strings.
    std::vector<char*> variables;
    for (std::string& variable : environment)
        variables.push_back(variable.data());
    variables.push_back(nullptr);
    execve(path.c_str(), words.data(), variables.data());
    _exit(127);
}

bool program_succeeds(const std::string& path, const std::vector<std::string>& arguments) {
    // Death by a signal (-1) and a failed start (127) both count as failure.
    return run_child([&] { exec_program(path, arguments); }).exit_status == 0;
}

}  // namespace fluxcal::testing
