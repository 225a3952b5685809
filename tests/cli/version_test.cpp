// SPDX-License-Identifier: BSD-3-Clause
// What --version says about the build: the release and a commit that git knows in the
// checkout; and how the build finds its commit and the state of the tree, in scratch
// repositories.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cli/tool_command.h"
#include "run/build_info.h"
#include "support/child.h"
#include "support/scratch_dir.h"
#include "support/tool_exec.h"

namespace fluxcal::testing {
namespace {

// A shell command's outcome, run in the directory; its programs are the system's.
ChildOutcome shell(const std::string& command, const std::string& directory = {}) {
    return run_child([&] { exec_program("/bin/sh", {"-c", command}); }, {.directory = directory});
}

bool git_installed() {
    return access("/usr/bin/git", X_OK) == 0;
}

std::string first_line(const std::string& text) {
    // Without a line feed, find gives npos and the whole text is returned.
    return text.substr(0, text.find('\n'));
}

// Whether the sources are the top of a git checkout, as git itself says.
bool top_of_checkout(const std::string& source) {
    // Git refuses a repository owned by another user unless it is listed as safe; the setting on
    // the command line lifts that for this one call.
    const ChildOutcome top = shell("git -c safe.directory='*' -C '" + source +
                                   "' rev-parse --show-toplevel 2>/dev/null");
    // Both paths are resolved, so that a symbolic link in either does not make them differ.
    // Outside a checkout git prints nothing, and realpath of an empty path gives null.
    char* top_real = realpath(first_line(top.out).c_str(), nullptr);
    char* source_real = realpath(source.c_str(), nullptr);
    // The null checks come first because a std::string must not be built from a null pointer. In a
    // subdirectory of a checkout git names a higher directory, so the result is false.
    const bool same = top.exit_status == 0 && top_real != nullptr && source_real != nullptr &&
                      std::string(top_real) == source_real;
    free(top_real);
    free(source_real);
    return same;
}

// Whether git knows the hash as the checkout's HEAD or one of its ancestors: the tool may have
// been built before the latest commit, but never from a commit the checkout does not have.
bool commit_of_checkout(const std::string& source, const std::string& hash) {
    // Git counts a commit as its own ancestor, so HEAD itself passes; an unknown hash gives a
    // nonzero status, like a commit that is no ancestor.
    return shell("git -c safe.directory='*' -C '" + source + "' merge-base --is-ancestor " + hash +
                 " HEAD 2>/dev/null")
               .exit_status == 0;
}

constexpr const char* expected_extended =
#if defined(__x86_64__) && !defined(FLUXCAL_SOFT_EXTENDED)
    "x87";
#else
    "software";
#endif

TEST(ToolVersion, NamesTheReleaseTheCommitTheArithmeticAndTheLicence) {
    if (!git_installed()) GTEST_SKIP() << "git is not installed: the commit cannot be checked";
    ScratchDir dir;
    const ChildOutcome outcome = run_tool({.args = {"--version"}, .directory = dir.path()});
    ASSERT_EQ(outcome.exit_status, 0);
    const std::string line = first_line(outcome.out);
    const std::string release = "fluxcal " FLUXCAL_VERSION " (commit ";
    // Also guards the arithmetic below: release ends in a space and the line in a parenthesis, so
    // the line is at least one character longer than release.
    ASSERT_TRUE(line.starts_with(release) && line.ends_with(")")) << line;
    std::string commit = line.substr(release.size(), line.size() - release.size() - 1);
    // The suffix has 6 characters, so 46 become 40. A build from a changed tree passes as well as
    // one from an unchanged tree.
    if (commit.ends_with("-dirty")) commit.resize(commit.size() - 6);
    if (top_of_checkout(FLUXCAL_SOURCE_DIR)) {
        // A full SHA-1 hash in hexadecimal; a shortened one fails here.
        ASSERT_EQ(commit.size(), 40u) << line;
        EXPECT_TRUE(commit_of_checkout(FLUXCAL_SOURCE_DIR, commit)) << line;
    } else {
        EXPECT_EQ(commit, "unknown");
    }
    const std::string rest = outcome.out.substr(line.size() + 1);
    const std::string arithmetic =
        std::string("extended arithmetic: ") + expected_extended + "\ncompiler: ";
    ASSERT_TRUE(rest.starts_with(arithmetic)) << rest;
    const std::string compiler = first_line(rest.substr(arithmetic.size()));
    EXPECT_TRUE(compiler.starts_with("GCC ") || compiler.starts_with("Clang ")) << compiler;
    // Compares everything after the compiler's name up to the end of the output, so an added line
    // fails as much as a missing one.
    EXPECT_EQ(rest.substr(arithmetic.size() + compiler.size()),
              "\nCopyright (c) 2026, the fluxcal developers.\n"
              "License BSD-3-Clause: <https://spdx.org/licenses/BSD-3-Clause.html>\n"
              "This is free software: you are free to change and redistribute it.\n"
              "There is NO WARRANTY, to the extent permitted by law.\n");
}

// A scratch repository and the facts the build script writes for it.
class BuildFacts : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip or a fatal failure during SetUp keeps the test's body from running.
        if (!git_installed()) GTEST_SKIP() << "git is not installed";
        git("init -q");
        // The version must agree with the one in says().
        write_file(repo_.file("CMakeLists.txt"), "project(fluxcal VERSION 7.8.9 LANGUAGES CXX)\n");
        write_file(repo_.file("tracked.txt"), "one\n");
        git("add CMakeLists.txt tracked.txt");
        git("commit -q -m first");
    }
    void git(const std::string& words) {
        // The name and address are given here so that commits work on a machine where git has no
        // user configured.
        const ChildOutcome outcome =
            shell("git -c safe.directory='*' -c user.name=t -c user.email=t@example.org " + words,
                  repo_.path());
        // A failed assertion returns from this helper only; a test body that called it goes on to
        // its next statement.
        ASSERT_EQ(outcome.exit_status, 0) << words << ": " << outcome.err;
    }
    std::string head() {
        return first_line(shell("git -c safe.directory='*' rev-parse HEAD", repo_.path()).out);
    }
    // The header the script writes for the source directory.
    std::string facts(const std::string& source) {
        // CMake takes the definitions in order, so they must stand before -P for the script to see
        // them. The header goes to out_, outside the repository whose state is being examined.
        const ChildOutcome outcome =
            shell("'" FLUXCAL_CMAKE "' -DSOURCE_DIR='" + source + "' -DOUTPUT='" + header() +
                  "' -P '" FLUXCAL_SOURCE_DIR "/cmake/build_facts.cmake'");
        // EXPECT, because ASSERT returns without a value and cannot be used in a function that
        // returns a string.
        EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
        return read_file(header());
    }
    std::string header() const { return out_.file("build_facts.h"); }
    static std::string says(const std::string& commit, bool dirty) {
        // One unbroken piece of the header, searched for as a whole: the three facts must follow
        // each other in this order, with nothing between them.
        return "version = \"7.8.9\";\ninline constexpr std::string_view commit = \"" + commit +
               "\";\ninline constexpr bool dirty = " + (dirty ? "true" : "false") + ";\n";
    }

    ScratchDir repo_;
    ScratchDir out_;
};

TEST_F(BuildFacts, TheCommitAndWhetherTrackedFilesChanged) {
    const std::string first = head();
    ASSERT_EQ(first.size(), 40u);
    EXPECT_NE(facts(repo_.path()).find(says(first, false)), std::string::npos)
        << facts(repo_.path());

    write_file(repo_.file("untracked.txt"), "new\n");
    EXPECT_NE(facts(repo_.path()).find(says(first, false)), std::string::npos) << "untracked file";

    write_file(repo_.file("tracked.txt"), "two\n");
    EXPECT_NE(facts(repo_.path()).find(says(first, true)), std::string::npos) << "changed file";

    git("add tracked.txt");
    EXPECT_NE(facts(repo_.path()).find(says(first, true)), std::string::npos) << "staged change";

    git("commit -q -m second");
    EXPECT_NE(facts(repo_.path()).find(says(head(), false)), std::string::npos) << "committed";
    EXPECT_NE(head(), first);

    ASSERT_EQ(unlink(repo_.file("tracked.txt").c_str()), 0);
    EXPECT_NE(facts(repo_.path()).find(says(head(), true)), std::string::npos) << "deleted file";
    write_file(repo_.file("tracked.txt"), "two\n");
    EXPECT_NE(facts(repo_.path()).find(says(head(), false)), std::string::npos)
        << "the committed content again";
}

// The version line shows the build's facts: "-dirty" after the commit exactly when they say the
// tree had changes.
TEST(VersionText, DirtyExactlyWhenTheTreeHadChanges) {
    for (const bool dirty : {false, true}) {
        const BuildInfo info{"7.8.9", "0123abc", dirty, "x87", "GCC 1.2.3", "BSD-3-Clause"};
        const std::string text = version_text(info);
        EXPECT_EQ(first_line(text),
                  std::string("fluxcal 7.8.9 (commit 0123abc") + (dirty ? "-dirty" : "") + ")");
        EXPECT_EQ(commit_text(info), std::string("0123abc") + (dirty ? "-dirty" : ""));
    }
}

TEST_F(BuildFacts, SourcesOutsideTheTopOfACheckoutHaveNoCommit) {
    // Git run in this directory would find the repository around it, so the expected "unknown"
    // shows that the enclosing commit is not taken for that of the sources.
    const std::string inside = repo_.file("unpacked");
    ASSERT_EQ(mkdir(inside.c_str(), 0755), 0);
    write_file(inside + "/CMakeLists.txt", "project(fluxcal VERSION 7.8.9 LANGUAGES CXX)\n");
    EXPECT_NE(facts(inside).find(says("unknown", false)), std::string::npos) << facts(inside);
    ScratchDir plain;
    write_file(plain.file("CMakeLists.txt"), "project(fluxcal VERSION 7.8.9 LANGUAGES CXX)\n");
    EXPECT_NE(facts(plain.path()).find(says("unknown", false)), std::string::npos);
}

// The header is left as it is when no fact changed, so that a build recompiles nothing.
TEST_F(BuildFacts, UnchangedFactsLeaveTheHeaderUntouched) {
    facts(repo_.path());
    // Access time, then modification time, both set far back: two runs within the same second
    // could otherwise leave equal times even if the header had been rewritten.
    const struct timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, header().c_str(), long_ago, 0), 0);
    facts(repo_.path());
    struct stat status {};
    ASSERT_EQ(stat(header().c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);
    // The dirty flag goes from false to true, so the header has to be written anew. This shows
    // that the check above would have noticed a rewrite.
    write_file(repo_.file("tracked.txt"), "changed\n");
    facts(repo_.path());
    ASSERT_EQ(stat(header().c_str(), &status), 0);
    EXPECT_NE(status.st_mtim.tv_sec, 1000000000);
}

}  // namespace
}  // namespace fluxcal::testing
