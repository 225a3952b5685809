// SPDX-License-Identifier: BSD-3-Clause
// The check as a library function: the findings of a directory come back to the caller, whose
// current directory is its own again afterwards, and nothing of the check ends the process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "check/input_check.h"
#include "cli/tool_command.h"
#include "support/scratch_dir.h"

namespace fluxcal::check {
namespace {

std::string current_directory() {
    char path[PATH_MAX];
    return getcwd(path, sizeof path) != nullptr ? path : "";
}

TEST(CheckLibrary, FindingsComeBackAndTheDirectoryIsRestored) {
    testing::ScratchDir dir;
    testing::Tree inputs = testing::example_inputs();
    inputs["star.dat"] =
        "3 HD_10700_AB N EXP 1.0 AIR 1.0 JDN 1.0 X\n400 1\n";  // a cut word, 2 short
    testing::write_tree(dir.path(), inputs);
    const std::string before = current_directory();
    const Findings findings = check_directory_findings(dir.path());
    EXPECT_EQ(current_directory(), before);
    EXPECT_EQ(findings.status(), 2);
    ASSERT_FALSE(findings.all().empty());
    EXPECT_EQ(findings.all().front().code, "header-word-cut");
    EXPECT_EQ(findings.all().front().place.first_column, 3);
    EXPECT_EQ(findings.all().back().code, "end-of-file");
    EXPECT_EQ(findings.all().back().statement, 67);
    EXPECT_EQ(findings.all().back().step, "reading point 2 of the spectrum");

    const Findings missing = check_directory_findings(dir.path() + "/none");
    EXPECT_EQ(current_directory(), before);
    ASSERT_EQ(missing.all().size(), 1u);
    EXPECT_EQ(missing.all()[0].code, "directory-not-entered");
}

}  // namespace
}  // namespace fluxcal::check
