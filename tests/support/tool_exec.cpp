// SPDX-License-Identifier: BSD-3-Clause
#include "support/tool_exec.h"

#include <unistd.h>

#include "tool_launcher.h"

namespace fluxcal::testing {

void exec_tool(const std::vector<std::string>& arguments) {
    // The emulator's words (none for a native build), the tool, then the arguments.
    std::vector<char*> words;
    for (const char* const* word = tool_launcher; *word != nullptr; ++word) {
        words.push_back(const_cast<char*>(*word));
    }
    words.push_back(const_cast<char*>(FLUXCAL_BINARY));
    for (const std::string& argument : arguments)
        words.push_back(const_cast<char*>(argument.c_str()));
    words.push_back(nullptr);
    execvp(words[0], words.data());
    _exit(127);
}

}  // namespace fluxcal::testing
