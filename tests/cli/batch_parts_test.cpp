// SPDX-License-Identifier: BSD-3-Clause
// The pieces of a batch's own output: the message line read back from a log, the progress text,
// and the progress line, which only a terminal gets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "batch/log.h"
#include "batch/progress_line.h"
#include "batch/run_report.h"
#include "cli/tool_command.h"
#include "support/scratch_dir.h"

namespace fluxcal::testing {
namespace {

TEST(RunReport, TheLastLocusAndMessageLines) {
    struct Case {
        std::string log;
        int statement;
        std::string file;  // "-" when the locus names none
        std::string message;
    };
    const std::string locus = "At line 56 of file fluxcal\n";
    const std::string spectrum_locus =
        "At line 61 of file fluxcal (Unit 26 \"star.dat" + std::string(37, ' ') + "\")\n";
    const Case cases[] = {
        {report(locus, "End of file"), 56, "-", "Zelkor runtime error: End of file"},
        {report(spectrum_locus, "End of file"), 61, "star.dat",
         "Zelkor runtime error: End of file"},
        // The terminal line between the traceback and the message, and no final line feed.
        {locus + traceback_line + " 1. 2.\nZelkor runtime error: No such file or directory", 56,
         "-", "Zelkor runtime error: No such file or directory"},
        // A name holding quotes and a closing parenthesis, and one of blanks alone.
        {report("At line 67 of file fluxcal (Unit 26 \"a\") \"b  \")\n", "End of file"), 67,
         "a\") \"b", "Zelkor runtime error: End of file"},
        {report("At line 39 of file fluxcal (Unit 25 \"   \")\n", "End of file"), 39, "",
         "Zelkor runtime error: End of file"},
        {"Floating point exception: Unknown exception 0x0\n" + locus + traceback_line, 56, "-",
         "Floating point exception: Unknown exception 0x0"},
        {locus + traceback_line +
             "Operating system error: Cannot allocate memory\n"
             "Memory allocation failed\n",
         56, "-", "Operating system error: Cannot allocate memory"},
        {locus + traceback_line + "Internal Error: a broken invariant\n", 56, "-",
         "Internal Error: a broken invariant"},
        // A run's own line that merely contains the words is no report's line.
        {" Zelkor runtime error: 1.\n At line 5 of file fluxcal\nlast words\n\n", 0, "-",
         "last words"},
        {"At line x of file fluxcal\nAt line 07 of file fluxcal\nAt line 7 of file other\n", 0, "-",
         "At line 7 of file other"},
        // A locus whose unit has a lone quote, or none, names no file.
        {"At line 67 of file fluxcal (Unit 26 \")\n", 67, "-",
         "At line 67 of file fluxcal (Unit 26 \")"},
        {"At line 67 of file fluxcal (Unit 26)\n", 67, "-", "At line 67 of file fluxcal (Unit 26)"},
        {"At line 67 of file fluxcal (Unit 26 \"x)\n", 67, "-",
         "At line 67 of file fluxcal (Unit 26 \"x)"},
        {"At line 67 of file fluxcal (Unit 26 \"\")\n", 67, "",
         "At line 67 of file fluxcal (Unit 26 \"\")"},
        {"", 0, "-", "no report in fluxcal.log"},
        {"\n\n", 0, "-", "no report in fluxcal.log"},
    };
    for (const Case& c : cases) {
        const batch::RunReport found = batch::parse_run_report(c.log);
        EXPECT_EQ(found.statement, c.statement) << c.log;
        EXPECT_EQ(found.has_file ? found.file : "-", c.file) << c.log;
        EXPECT_EQ(found.message_line, c.message) << c.log;
    }
}

// A case of the table of reports that the Python package's reader is held to as well.
struct SharedReportCase {
    std::string title{};
    std::string report{};
    int statement = 0;
    std::optional<std::string> file{};
    std::string message{};
};

std::vector<SharedReportCase> shared_report_cases() {
    std::vector<SharedReportCase> cases;
    std::istringstream table(read_file(FLUXCAL_TEST_DATA "/run-reports.txt"));
    SharedReportCase current;
    for (std::string line; std::getline(table, line);) {
        if (line.starts_with("case ")) {
            current = SharedReportCase{};
            current.title = line.substr(5);
        } else if (line.starts_with("| ")) {
            current.report += line.substr(2) + "\n";
        } else if (line.starts_with("statement ")) {
            current.statement = std::stoi(line.substr(10));
        } else if (line == "file" || line.starts_with("file ")) {
            current.file = line.size() > 5 ? line.substr(5) : "";
        } else if (line.starts_with("message ")) {
            current.message = line.substr(8);
            cases.push_back(current);
        }
    }
    return cases;
}

TEST(RunReport, TheReportsARunWritesAsThePythonPackageReadsThem) {
    const std::vector<SharedReportCase> cases = shared_report_cases();
    ASSERT_GE(cases.size(), 10u);
    for (const SharedReportCase& c : cases) {
        const batch::RunReport found = batch::parse_run_report(c.report);
        EXPECT_EQ(found.statement, c.statement) << c.title;
        EXPECT_EQ(found.has_file, c.file.has_value()) << c.title;
        if (c.file) {
            EXPECT_EQ(found.file, *c.file) << c.title;
        }
        EXPECT_EQ(found.message_line, c.message) << c.title;
    }
}

TEST(RunReport, FailureTextNamesTheStepAndItsFile) {
    struct Case {
        batch::RunReport report;
        std::string text;
    };
    const Case cases[] = {
        {{61, true, "star.dat", "Zelkor runtime error: End of file"},
         " at statement 61 (reading the spectrum header of star.dat): End of file"},
        {{67, true, "star.dat", "Zelkor runtime error: Bad real number in item 2 of list input"},
         " at statement 67 (reading a point of the spectrum of star.dat): Bad real number in item "
         "2 of list input"},
        // An open step names no unit; the control file's steps name their file already.
        {{56, false, "", "Zelkor runtime error: No such file or directory"},
         " at statement 56 (opening the spectrum file): No such file or directory"},
        {{31, true, "fluxcal.in", "Zelkor runtime error: Bad real number in item 1 of list input"},
         " at statement 31 (reading sigma from fluxcal.in): Bad real number in item 1 of list "
         "input"},
        // Other reports keep their whole message line; control bytes are shown escaped.
        {{91, true, "o\x1b[2Jut", "Operating system error: Cannot allocate memory"},
         " at statement 91 (writing a data line to the output file of o\\x1b[2Jut): Operating "
         "system error: Cannot allocate memory"},
        {{0, false, "", "last\twords"}, ": last\\x09words"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(batch::failure_text(c.report), c.text);
    }
}

// A signal by its number and the system's name for it; one without a name by its number alone.
TEST(RunReport, KilledBySignalNamesTheSignal) {
    const auto number = [](int signal_number) { return std::to_string(signal_number); };
    const std::pair<int, std::string> cases[] = {
        {SIGKILL, "killed by signal " + number(SIGKILL) + " (SIGKILL)"},
        {SIGXFSZ, "killed by signal " + number(SIGXFSZ) + " (SIGXFSZ)"},
        {SIGPWR, "killed by signal " + number(SIGPWR) + " (SIGPWR)"},
        {SIGRTMIN + 2,
         "killed by signal " + number(SIGRTMIN + 2) + " (signal " + number(SIGRTMIN + 2) + ")"},
    };
    for (const auto& [signal_number, text] : cases) {
        EXPECT_EQ(batch::killed_by_signal_text(signal_number), text);
    }
}

// The run's own descriptor is on the very file the batch opened and checked: a new one when the
// name still leads there, else the batch's, whatever now stands in the log's place.
TEST(RunLog, TheRunsOwnDescriptorIsOnTheCheckedFile) {
    ScratchDir dir;
    write_file(dir.file("other"), "someone else's\n");
    const int directory = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    const batch::RunLog log = batch::open_run_log(directory);
    ASSERT_GE(log.descriptor, 0) << log.problem;
    const int own = batch::own_run_log(directory, log.descriptor);
    EXPECT_NE(own, log.descriptor);
    ASSERT_EQ(write(own, "mine\n", 5), 5);
    EXPECT_EQ(read_file(dir.file("fluxcal.log")), "mine\n");
    EXPECT_EQ(fcntl(own, F_GETFL) & O_NONBLOCK, 0);
    close(own);
    const struct {
        const char* name;
        void (*replace)(const std::string& log, const std::string& other);
    } swaps[] = {
        {"another file", [](const std::string& log,
                            const std::string& other) { std::filesystem::rename(other, log); }},
        {"a link",
         [](const std::string& log, const std::string& other) {
             std::filesystem::remove(log);
             std::filesystem::create_symlink(other, log);
         }},
        {"nothing",
         [](const std::string& log, const std::string&) { std::filesystem::remove(log); }},
    };
    for (const auto& swap : swaps) {
        write_file(dir.file("other"), "someone else's\n");
        std::filesystem::remove(dir.file("fluxcal.log"));
        write_file(dir.file("fluxcal.log"), "");
        const batch::RunLog checked = batch::open_run_log(directory);
        ASSERT_GE(checked.descriptor, 0) << swap.name;
        swap.replace(dir.file("fluxcal.log"), dir.file("other"));
        EXPECT_EQ(batch::own_run_log(directory, checked.descriptor), checked.descriptor)
            << swap.name;
        close(checked.descriptor);
    }
    close(directory);
}

// From the start of the file whatever the descriptor's offset, and only the end of a long log.
TEST(RunReport, ReadThroughTheLogsDescriptor) {
    ScratchDir dir;
    write_tree(dir.path(), {{"short.log", report("At line 29 of file fluxcal\n", "End of file")},
                            {"long.log", "Zelkor runtime error: early\n" +
                                             std::string(200000, 'x') + "\nlast\n"}});
    const int short_log = open(dir.file("short.log").c_str(), O_RDWR);
    ASSERT_GE(short_log, 0);
    lseek(short_log, 0, SEEK_END);
    const batch::RunReport found = batch::read_run_report(short_log);
    EXPECT_EQ(found.statement, 29);
    EXPECT_EQ(found.message_line, "Zelkor runtime error: End of file");
    close(short_log);
    const int long_log = open(dir.file("long.log").c_str(), O_RDONLY);
    EXPECT_EQ(batch::read_run_report(long_log).message_line, "last");
    close(long_log);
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
        EXPECT_EQ(batch::progress_text(c.done, c.total, c.failed, c.seconds), c.text);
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
              "'a': status 2 at statement 29 (reading the response curve file name from "
              "fluxcal.in): End of file\n"
              "'b': status 2 at statement 29 (reading the response curve file name from "
              "fluxcal.in): End of file\n"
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
