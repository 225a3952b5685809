// SPDX-License-Identifier: BSD-3-Clause
// The README's first run as a newcomer types it: the commands of its transcript, run by the
// shell from a checkout that holds the example and the tool under test as build/fluxcal, write
// what the transcript shows, character for character. The expected text is the README's own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "support/child.h"
#include "support/scratch_dir.h"
#include "tool_launcher.h"

namespace fluxcal::testing {
namespace {

struct Transcript {
    std::string commands;  // one a line
    std::string output;    // every command's output, in order
};

// The first indented block of the section that begins with the heading and holds "$ " lines:
// the words after "$ " are commands, the other lines their output.
Transcript transcript_in(const std::string& readme, const std::string& heading) {
    std::istringstream lines(readme.substr(readme.find(heading)));
    const std::string indent = "    ";
    Transcript t;
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        const bool indented = line.compare(0, indent.size(), indent) == 0;
        if (!inside && indented && line.compare(indent.size(), 2, "$ ") == 0) inside = true;
        if (!inside) continue;
        if (!indented) break;
        const std::string text = line.substr(indent.size());
        if (text.compare(0, 2, "$ ") == 0) {
            t.commands += text.substr(2) + "\n";
        } else {
            t.output += text + "\n";
        }
    }
    return t;
}

// build/fluxcal in the checkout: the tool under test, through the build's emulator if it has one.
void place_tool(const std::string& path) {
    if (!under_emulator) {
        ASSERT_EQ(symlink(FLUXCAL_BINARY, path.c_str()), 0);
        return;
    }
    std::string script = "#!/bin/sh\nexec";
    for (const char* const* word = tool_launcher; *word != nullptr; ++word)
        script += std::string(" '") + *word + "'";
    write_file(path, script + " '" FLUXCAL_BINARY "' \"$@\"\n", 0755);
}

TEST(Readme, FirstRunTranscriptIsTheExamplesOutput) {
    const Transcript t =
        transcript_in(read_file(FLUXCAL_SOURCE_DIR "/README.md"), "## The first run");
    ASSERT_NE(t.commands.find("build/fluxcal"), std::string::npos) << t.commands;
    ASSERT_NE(t.output.find("star_cal.dat"), std::string::npos) << t.output;
    ScratchDir checkout, temporary;
    ASSERT_EQ(symlink(FLUXCAL_EXAMPLES, checkout.file("examples").c_str()), 0);
    ASSERT_EQ(mkdir(checkout.file("build").c_str(), 0755), 0);
    place_tool(checkout.file("build/fluxcal"));
    const ChildOutcome run = run_child(
        [&] {
            setenv("TMPDIR", temporary.path().c_str(), 1);  // where mktemp -d makes the scratch
            execl("/bin/sh", "sh", "-e", "-c", t.commands.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        },
        {.directory = checkout.path()});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, t.output);
}

}  // namespace
}  // namespace fluxcal::testing
