// SPDX-License-Identifier: BSD-3-Clause
// The pieces of a batch's own output: the message line read back from a log, the progress text,
// and the progress line, which only a terminal gets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "cli/progress_line.h"
#include "cli/run_report.h"
#include "cli/tool_command.h"
#include "support/scratch_dir.h"

namespace fluxcal::testing {
namespace {

TEST(ReportMessageLine, TheLastLineThatBeginsAsAMessage) {
    struct Case {
        std::string log;
        std::string message;
    };
    const std::string locus = "At line 56 of file fluxcal\n";
    const Case cases[] = {
        {report(locus, "End of file"), "Zelkor runtime error: End of file"},
        // The terminal line between the traceback and the message, and no final line feed.
        {locus + traceback_line + " 1. 2.\nZelkor runtime error: No such file or directory",
         "Zelkor runtime error: No such file or directory"},
        {"Floating point exception: Unknown exception 0x0\n" + locus + traceback_line,
         "Floating point exception: Unknown exception 0x0"},
        {locus + traceback_line +
             "Operating system error: Cannot allocate memory\n"
             "Memory allocation failed\n",
         "Operating system error: Cannot allocate memory"},
        {locus + traceback_line + "Internal Error: a broken invariant\n",
         "Internal Error: a broken invariant"},
        // A run's own line that merely contains the words is no message line.
        {" Zelkor runtime error: 1.\nlast words\n\n", "last words"},
        {"", "no report in fluxcal.log"},
        {"\n\n", "no report in fluxcal.log"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_tree(dir.path(), {{"fluxcal.log", c.log}});
        EXPECT_EQ(cli::report_message_line(dir.file("fluxcal.log")), c.message) << c.log;
    }
}

TEST(ReportMessageLine, OnlyTheEndOfALongLogIsRead) {
    ScratchDir dir;
    write_tree(dir.path(), {{"fluxcal.log", "Zelkor runtime error: early\n" +
                                                std::string(200000, 'x') + "\nlast\n"}});
    EXPECT_EQ(cli::report_message_line(dir.file("fluxcal.log")), "last");
    EXPECT_EQ(cli::report_message_line(dir.file("missing.log")), "no report in fluxcal.log");
}

TEST(ProgressText, CountsRateAndTimeLeft) {
    struct Case {
        std::size_t done, total, failed;
        double seconds;
        std::string text;
    };
    const Case cases[] = {
        {0, 10, 0, 0.0, "0/10 done, 0 failed"},
        {0, 10, 0, 3.0, "0/10 done, 0 failed"},
        // 2 runs a second, 5 left: 2.5 s, shown as the whole seconds begun.
        {5, 10, 1, 2.5, "5/10 done, 1 failed, 2.0 runs/s, 0:00:03 left"},
        {10, 10, 0, 4.0, "10/10 done, 0 failed, 2.5 runs/s, 0:00:00 left"},
        {1, 3602, 0, 1.0, "1/3602 done, 0 failed, 1.0 runs/s, 1:00:01 left"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cli::progress_text(c.done, c.total, c.failed, c.seconds), c.text);
    }
}

// A pseudo-terminal as standard error: the progress line is drawn there and blanked at the end,
// while standard output holds the summary alone.
TEST(ProgressLine, DrawnOnATerminalOnly) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    ScratchDir root;
    std::filesystem::create_directories(root.file("a"));
    std::filesystem::create_directories(root.file("b"));
    ToolCommand command{.args = {"-j", "1", "a", "b"}, .directory = root.path()};
    command.setup.prepare = [terminal] {
        const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
        dup2(slave, 2);
        close(slave);
    };
    const auto outcome = run_tool(command);
    EXPECT_EQ(outcome.out,
              "a: status 2: Zelkor runtime error: End of file\n"
              "b: status 2: Zelkor runtime error: End of file\n"
              "total 2, succeeded 0, failed 2, not run 0\n");
    // Everything the batch wrote, in as many reads as the terminal hands it out.
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string shown;
    char chunk[4096];
    ssize_t count;
    while ((count = read(master, chunk, sizeof chunk)) > 0) {
        shown.append(chunk, static_cast<std::size_t>(count));
    }
    close(master);
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.find("/2 done, "), std::string::npos) << shown;
    EXPECT_EQ(shown.front(), '\r');
    EXPECT_EQ(shown.back(), '\r');  // blanked: the summary starts at the line's beginning
    EXPECT_EQ(shown.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace fluxcal::testing
