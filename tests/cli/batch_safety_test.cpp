// SPDX-License-Identifier: BSD-3-Clause
// A batch over directories that others may write: what stands in the place of a run's log is
// never followed, waited on or written through; descriptors the batch inherited stay out of the
// runs; output that cannot be written is a failure; names are shown so that they cannot split or
// fake a line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "cli/tool_command.h"
#include "support/scratch_dir.h"

namespace fluxcal::testing {
namespace {

const std::string expected_run = FLUXCAL_TEST_DATA "/../../tests/data/example-run/";

// Each directory holds a complete run's inputs and, in the log's place, something the batch
// must not write; outside/ holds what a link leads to, which must stay as it was.
TEST(BatchLog, OnlyARegularFileOfItsOwnIsWritten) {
    ScratchDir root;
    write_tree(root.file("outside"), {{"precious.txt", "keep me\n"}});
    struct Case {
        std::string dir;
        std::function<void(const std::string& log)> make;
        std::string problem;
    };
    const std::string precious = root.file("outside/precious.txt");
    const std::string dangling = root.file("outside/created.txt");
    const Case cases[] = {
        {"link",
         [&](const std::string& log) { ASSERT_EQ(symlink(precious.c_str(), log.c_str()), 0); },
         "fluxcal.log is a symbolic link, not a regular file"},
        {"dangling",
         [&](const std::string& log) { ASSERT_EQ(symlink(dangling.c_str(), log.c_str()), 0); },
         "fluxcal.log is a symbolic link, not a regular file"},
        {"pipe", [](const std::string& log) { ASSERT_EQ(mkfifo(log.c_str(), 0666), 0); },
         "fluxcal.log is a named pipe, not a regular file"},
        {"directory", [](const std::string& log) { std::filesystem::create_directory(log); },
         "fluxcal.log is a directory, not a regular file"},
        {"hard_link",
         [&](const std::string& log) { ASSERT_EQ(link(precious.c_str(), log.c_str()), 0); },
         "fluxcal.log has further links to it, which may lie outside"},
    };
    std::vector<std::string> args{"-j", "2"};
    for (const Case& c : cases) {
        write_tree(root.file(c.dir), example_inputs());
        c.make(root.file(c.dir + "/fluxcal.log"));
        args.push_back(c.dir);
    }
    write_tree(root.file("fine"), example_inputs());
    args.push_back("fine");
    const Tree outside_before = read_tree(root.file("outside"));
    const auto outcome = run_tool({.args = args, .directory = root.path()});
    EXPECT_EQ(outcome.exit_status, 73);
    // Two runs start at once, so the lines come in the order the failures do.
    std::vector<std::string> expected;
    for (const Case& c : cases)
        expected.push_back("'" + c.dir + "': status 73: " + c.problem);
    expected.push_back("total 6, succeeded 1, failed 5, not run 0");
    std::vector<std::string> lines = lines_of(outcome.out);
    ASSERT_EQ(lines.size(), expected.size()) << outcome.out;
    EXPECT_EQ(lines.back(), expected.back());
    std::sort(lines.begin(), lines.end() - 1);
    std::sort(expected.begin(), expected.end() - 1);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(read_tree(root.file("outside")), outside_before);
    EXPECT_FALSE(file_exists(dangling));
    for (const Case& c : cases)
        EXPECT_FALSE(file_exists(root.file(c.dir + "/star_cal.dat"))) << c.dir;
    EXPECT_EQ(read_file(root.file("fine/star_cal.dat")), read_file(expected_run + "star_cal.dat"));
}

// What a run of a batch would open in its directory: a link in an output's or input's place is
// not followed, an output must be a regular file of its own and an input no device; each such
// run fails with status 73 and touches nothing, and a name with directory parts still works.
TEST(BatchRun, ARunsFilesAreNeverFollowedOrWrittenThrough) {
    ScratchDir root;
    write_tree(root.file("outside"), {{"precious.txt", "keep me\n"}});
    write_tree(root.file("curves"), {{"response.dat", example_inputs()["response.dat"]}});
    const std::string precious = root.file("outside/precious.txt");
    const std::string dangling = root.file("outside/created.txt");
    struct Case {
        std::string dir;
        std::function<void(const std::string& dir)> make;
        std::string failure;  // empty: the run succeeds
    };
    const auto control = [](const std::string& dir, const std::string& spectrum) {
        write_tree(dir,
                   {{"fluxcal.in", "response.dat\n" + spectrum + "\n1.5\nstar_cal.dat\n1000.0\n"}});
    };
    const std::string extrema_link =
        ": status 73 at statement 95 (opening minimum.out): \"minimum.out\" is a symbolic link, "
        "which a batch does not follow";
    const Case cases[] = {
        {"extrema_link",
         [&](const std::string& dir) {
             ASSERT_EQ(symlink(precious.c_str(), (dir + "/minimum.out").c_str()), 0);
         },
         extrema_link},
        {"dangling_extrema",
         [&](const std::string& dir) {
             ASSERT_EQ(symlink(dangling.c_str(), (dir + "/minimum.out").c_str()), 0);
         },
         extrema_link},
        {"output_hard_link",
         [&](const std::string& dir) {
             ASSERT_EQ(link(precious.c_str(), (dir + "/star_cal.dat").c_str()), 0);
         },
         ": status 73 at statement 79 (opening the output file): \"star_cal.dat\" has further "
         "links to it, which may lie outside"},
        {"extrema_pipe",
         [](const std::string& dir) { ASSERT_EQ(mkfifo((dir + "/minimum.out").c_str(), 0666), 0); },
         ": status 73 at statement 95 (opening minimum.out): \"minimum.out\" is a named pipe, not "
         "a regular file"},
        {"extrema_directory",
         [](const std::string& dir) { std::filesystem::create_directory(dir + "/minimum.out"); },
         ": status 73 at statement 95 (opening minimum.out): \"minimum.out\" is a directory, not "
         "a regular file"},
        {"curve_link",
         [&](const std::string& dir) {
             std::filesystem::remove(dir + "/response.dat");
             ASSERT_EQ(
                 symlink(root.file("curves/response.dat").c_str(), (dir + "/response.dat").c_str()),
                 0);
         },
         ": status 73 at statement 38 (opening the response curve file): \"response.dat\" is a "
         "symbolic link, which a batch does not follow"},
        {"device_spectrum", [&](const std::string& dir) { control(dir, "'/dev/zero'"); },
         ": status 73 at statement 56 (opening the spectrum file): \"/dev/zero\" is a character "
         "device, which a batch does not read"},
        {"shared_curve",
         [](const std::string& dir) {
             write_tree(dir, {{"fluxcal.in",
                               "'../curves/response.dat'\nstar.dat\n1.5\nstar_cal.dat\n1000.0\n"}});
         },
         ""},
    };
    std::vector<std::string> args{"-j", "3"};
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        write_tree(root.file(c.dir), example_inputs());
        c.make(root.file(c.dir));
        args.push_back(c.dir);
        if (!c.failure.empty()) expected.push_back("'" + c.dir + "'" + c.failure);
    }
    const Tree outside_before = read_tree(root.file("outside"));
    const Tree curves_before = read_tree(root.file("curves"));
    const auto outcome = run_tool({.args = args, .directory = root.path()});
    EXPECT_EQ(outcome.exit_status, 73);
    std::vector<std::string> lines = lines_of(outcome.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "total 8, succeeded 1, failed 7, not run 0");
    lines.pop_back();
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(read_tree(root.file("outside")), outside_before);
    EXPECT_EQ(read_tree(root.file("curves")), curves_before);
    EXPECT_FALSE(file_exists(dangling));
    EXPECT_EQ(read_file(root.file("shared_curve/star_cal.dat")),
              read_file(expected_run + "star_cal.dat"));
    // The bare run is as it always was: it follows the link to the curve.
    const auto bare = run_tool({.args = {}, .directory = root.file("curve_link")});
    EXPECT_EQ(bare.exit_status, 0) << bare.err;
}

// A descriptor the batch was started with, without close-on-exec: a run that names it through
// /proc finds nothing there, as a bare run started without it would.
TEST(BatchRun, InheritedDescriptorsStayOutOfTheRuns) {
    ScratchDir root;
    Tree inputs = example_inputs();
    inputs["fluxcal.in"] = "'/proc/self/fd/9'\nstar.dat\n1.5\nstar_cal.dat\n1000.0\n";
    write_tree(root.file("a"), inputs);
    const std::string curve = root.file("a/response.dat");
    ToolCommand command{.args = {"a"}, .directory = root.path()};
    command.setup.prepare = [curve] {
        const int inherited = open(curve.c_str(), O_RDONLY);
        if (inherited != 9) dup2(inherited, 9);
    };
    const auto outcome = run_tool(command);
    EXPECT_EQ(outcome.out,
              "'a': status 2 at statement 38 (opening the response curve file): No such file or "
              "directory\ntotal 1, succeeded 0, failed 1, not run 0\n");
    EXPECT_EQ(outcome.exit_status, 2);
}

// Standard output that cannot take the report, a full device or a pipe without reader: the
// batch and the check end with status 2 and say so on standard error; the runs still run.
TEST(BatchOutput, AReportThatCannotBeWrittenIsAFailure) {
    struct Case {
        std::string name;
        std::function<void()> prepare;
        std::string reason;
    };
    const Case cases[] = {
        {"full", redirect(1, "/dev/full", O_WRONLY), std::strerror(ENOSPC)},
        {"closed_pipe",
         [] {
             int ends[2];
             if (pipe(ends) != 0) _exit(117);
             close(ends[0]);
             dup2(ends[1], 1);
             close(ends[1]);
         },
         std::strerror(EPIPE)},
    };
    for (const Case& c : cases) {
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{{"a"}, {"--check", "a"}}) {
            ScratchDir root;
            write_tree(root.file("a"), example_inputs());
            ToolCommand command{.args = args, .directory = root.path()};
            command.setup.prepare = c.prepare;
            const auto outcome = run_tool(command);
            EXPECT_EQ(outcome.exit_status, 2) << c.name << " " << args[0];
            EXPECT_EQ(outcome.signal, 0) << c.name << " " << args[0];
            EXPECT_EQ(outcome.err, "fluxcal: cannot write to standard output: " + c.reason + "\n")
                << c.name << " " << args[0];
        }
    }
    // The run itself went through.
    ScratchDir root;
    write_tree(root.file("a"), example_inputs());
    ToolCommand command{.args = {"a"}, .directory = root.path()};
    command.setup.prepare = redirect(1, "/dev/full", O_WRONLY);
    EXPECT_EQ(run_tool(command).exit_status, 2);
    EXPECT_EQ(read_file(root.file("a/star_cal.dat")), read_file(expected_run + "star_cal.dat"));
}

// A name with a line feed, an escape sequence, or words that would pass for a line of the batch's
// own, stays on one line and within its quotes.
TEST(BatchOutput, NamesCannotSplitOrFakeALine) {
    ScratchDir root;
    const std::string names[] = {"a\nb", "\x1b[2Jc", "d: status 0: fake", "e': status 0: x"};
    std::string list;
    for (const std::string& name : names) {
        std::filesystem::create_directories(root.file(name));
        list += name == "a\nb" ? "" : name + "\n";
    }
    write_tree(root.path(), {{"list.txt", list}});
    const auto outcome = run_tool(
        {.args = {"-j", "1", "--dirs-from", "list.txt", "--", "a\nb"}, .directory = root.path()});
    const std::string tail =
        ": status 2 at statement 29 (reading the response curve file name from fluxcal.in): End "
        "of file\n";
    EXPECT_EQ(outcome.out, "'a\\x0ab'" + tail + "'\\x1b[2Jc'" + tail + "'d: status 0: fake'" +
                               tail + "'e\\x27: status 0: x'" + tail +
                               "total 4, succeeded 0, failed 4, not run 0\n");
}

}  // namespace
}  // namespace fluxcal::testing
