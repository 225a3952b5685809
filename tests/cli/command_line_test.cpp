// SPDX-License-Identifier: BSD-3-Clause
// The command line: what each form asks for, and that help, the version and every mistaken
// command line leave the directory as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include <algorithm>
#include <utility>

#include "cli/command_line.h"
#include "cli/tool_command.h"
#include "cli/usage.h"
#include "files/report_output.h"
#include "support/scratch_dir.h"

namespace fluxcal::testing {
namespace {

using cli::Action;

cli::Command parse(std::vector<std::string> args) {
    std::vector<const char*> argv{"fluxcal"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    return cli::parse_command_line(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, NoArgumentsIsTheBareRun) {
    EXPECT_EQ(parse({}).action, Action::bare_run);
}

TEST(CommandLine, OptionValuesInEveryForm) {
    ScratchDir dir;
    const std::string d = dir.path();
    struct Case {
        std::vector<std::string> args;
        unsigned jobs;
        std::uint64_t shard_index, shard_count;
    };
    const Case cases[] = {
        {{"-j", "3", d}, 3, 0, 1},
        {{"-j3", d}, 3, 0, 1},
        {{"--jobs", "12", d}, 12, 0, 1},
        {{"--jobs=12", d}, 12, 0, 1},
        {{"--shard", "0/1", d}, 0, 0, 1},
        {{"--shard=4/5", d}, 0, 4, 5},
        {{d, "--shard", "2/3", "-j", "1"}, 1, 2, 3},
        {{"-j", "1048576", d}, 1048576, 0, 1},
        {{"--shard", "18446744073709551614/18446744073709551615", d},
         0,
         18446744073709551614u,
         18446744073709551615u},
    };
    for (const Case& c : cases) {
        const cli::Command command = parse(c.args);
        ASSERT_EQ(command.action, Action::batch) << command.usage_error;
        EXPECT_EQ(command.batch.jobs, c.jobs);
        EXPECT_EQ(command.batch.shard.index, c.shard_index);
        EXPECT_EQ(command.batch.shard.count, c.shard_count);
        EXPECT_EQ(command.batch.dirs, std::vector<std::string>{d});
    }
}

TEST(CommandLine, DoubleDashEndsTheOptions) {
    ScratchDir dir;
    write_tree(dir.path(), {{"-j/keep", ""}});
    const std::string dashed = dir.path() + "/-j";
    const cli::Command command = parse({"--", dashed.substr(dir.path().size() + 1)});
    // Relative to the test's own directory the name does not exist: a usage error naming it.
    EXPECT_EQ(command.action, Action::usage_error);
    EXPECT_EQ(command.usage_error, "fluxcal: '-j' is not a directory; see 'fluxcal --help'");
    const cli::Command absolute = parse({"--", dashed});
    EXPECT_EQ(absolute.action, Action::batch);
    EXPECT_EQ(absolute.batch.dirs, std::vector<std::string>{dashed});
}

TEST(CommandLine, DirsFromAloneIsABatch) {
    const cli::Command command = parse({"--dirs-from", "-"});
    EXPECT_EQ(command.action, Action::batch);
    EXPECT_EQ(command.batch.dirs_from, "-");
}

// Options stand anywhere among the directories; a check takes a batch's options, and its
// directories are looked at only when it is their turn.
TEST(CommandLine, OptionsInAnyOrder) {
    const cli::Command check = parse({"a", "--json", "-j", "2", "--check", "b", "--shard=1/3"});
    EXPECT_EQ(check.action, Action::check) << check.usage_error;
    EXPECT_TRUE(check.json);
    EXPECT_EQ(check.batch.jobs, 2u);
    EXPECT_EQ(check.batch.shard.index, 1u);
    EXPECT_EQ(check.batch.dirs, (std::vector<std::string>{"a", "b"}));
    const cli::Command listed = parse({"--dirs-from", "list.txt", "--check"});
    EXPECT_EQ(listed.action, Action::check);
    EXPECT_EQ(listed.batch.dirs_from, "list.txt");
    EXPECT_EQ(parse({"run", "--help"}).action, Action::help);
    EXPECT_EQ(parse({"--check", "--version"}).action, Action::version);
}

// Control bytes, and the apostrophe and backslash that could close the quotes, are escaped.
TEST(CommandLine, ControlBytesOfAnArgumentAreShownEscaped) {
    EXPECT_EQ(fluxcal::quoted(std::string("a\nb\x7f\x01", 5)), "'a\\x0ab\\x7f\\x01'");
    EXPECT_EQ(fluxcal::quoted("a': status 0: \\fake"), "'a\\x27: status 0: \\x5cfake'");
    EXPECT_EQ(fluxcal::escaped("\x1b[31mred'"), "\\x1b[31mred'");
}

// The text of a manual page's lines: the macros' words joined as they print (the alternating
// macros without blanks between their words), escapes as the characters they stand for, blanks
// collapsed.
std::string roff_text(const std::vector<std::string>& lines) {
    std::string text;
    for (std::string line : lines) {
        const bool macro_line = line.starts_with(".");
        for (const auto& [escape, shown] : std::vector<std::pair<std::string, std::string>>{
                 {"\\(<=", "<="}, {"\\&", ""}, {"\\-", "-"}}) {
            for (std::size_t at; (at = line.find(escape)) != std::string::npos;)
                line.replace(at, escape.size(), shown);
        }
        if (macro_line) {
            const std::size_t blank = line.find(' ');
            const std::string macro = line.substr(1, blank == std::string::npos ? 0 : blank - 1);
            std::string words = blank == std::string::npos ? "" : line.substr(blank + 1);
            std::erase(words, '"');
            if (macro.size() == 2) std::erase(words, ' ');  // .IR, .BI, .RB: words joined
            line = words;
        }
        text += line + " ";
    }
    std::string collapsed;
    for (const char c : text) {
        if (c == ' ' && (collapsed.empty() || collapsed.back() == ' ')) continue;
        collapsed += c == '\n' ? ' ' : c;
    }
    return collapsed;
}

// The shard option's paragraph of the manual and its line in the usage say the same: which
// positions are kept, where the count starts, and which values are allowed.
TEST(Usage, TheShardSentenceSaysWhatTheManualSays) {
    const std::vector<std::string> manual =
        lines_of(read_file(FLUXCAL_SOURCE_DIR "/doc/fluxcal.1"));
    const auto start = std::find(manual.begin(), manual.end(), ".BI \\-\\-shard \" K\" / N");
    ASSERT_NE(start, manual.end());
    const auto end = std::find(start + 1, manual.end(), ".TP");
    const std::string paragraph = roff_text({start + 1, end});
    const std::string usage = cli::usage_text();
    const std::size_t option = usage.find("  --shard K/N");
    ASSERT_NE(option, std::string::npos);
    const std::string line =
        roff_text(lines_of(usage.substr(option, usage.find("\n  --", option + 1) - option)));
    for (const char* fact :
         {"positions K, K+N, K+2N, ... of the whole list", "counted from 0", "0 <= K < N"}) {
        EXPECT_NE(paragraph.find(fact), std::string::npos) << fact << "\n" << paragraph;
        EXPECT_NE(line.find(fact), std::string::npos) << fact << "\n" << line;
    }
}

// Help and version: the text on standard output, status 0, nothing in the directory touched.
TEST(ToolCommandLine, HelpAndVersion) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"-V"}, {"--version"}}) {
        ScratchDir dir;
        const auto outcome = run_tool({.args = args, .directory = dir.path()});
        EXPECT_EQ(outcome.exit_status, 0) << args[0];
        EXPECT_EQ(outcome.err, "");
        if (args[0].find('V') != std::string::npos || args[0] == "--version") {
            EXPECT_TRUE(outcome.out.starts_with("fluxcal " FLUXCAL_VERSION " (commit "))
                << outcome.out;
        } else {
            EXPECT_TRUE(outcome.out.starts_with("Usage: fluxcal\n")) << outcome.out;
            for (const char* option : {"-j N", "--shard K/N", "--dirs-from FILE", "--check"}) {
                EXPECT_NE(outcome.out.find(option), std::string::npos) << option;
            }
        }
        EXPECT_TRUE(read_tree(dir.path()).empty()) << args[0];
    }
}

// A lone "-" is a directory's name, as for most tools that take files; the largest number of
// jobs runs as any other.
TEST(ToolCommandLine, ADashIsADirectoryAndTheLargestJobCountRuns) {
    ScratchDir dir;
    Tree files;
    for (const auto& [name, content] : example_inputs())
        files["-/" + name] = content;
    write_tree(dir.path(), files);
    const auto batch = run_tool({.args = {"-j", "1048576", "-"}, .directory = dir.path()});
    EXPECT_EQ(batch.exit_status, 0) << batch.out << batch.err;
    EXPECT_EQ(batch.out, "total 1, succeeded 1, failed 0, not run 0\n");
    EXPECT_TRUE(file_exists(dir.file("-/star_cal.dat")));
    const auto check =
        run_tool({.args = {"--check", "--jobs=1048576", "-", "-"}, .directory = dir.path()});
    EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
    EXPECT_TRUE(check.out.starts_with("Checking - (read only")) << check.out;
    EXPECT_NE(check.out.find("\n\nChecking - (read only"), std::string::npos) << check.out;
}

// A standard output that is a pipe whose reader has gone.
void output_to_a_closed_pipe() {
    int ends[2];
    if (pipe(ends) != 0) _exit(117);
    close(ends[0]);
    dup2(ends[1], 1);
    close(ends[1]);
}

// Every mode's standard output on a full device, or a pipe without its reader: the status of a
// lost report and the one line that says why, whatever the mode would have ended with.
TEST(ToolCommandLine, AFailedWriteOfEveryModeIsReported) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"--help"}, 2},
        {{"-V"}, 2},
        {{"--check", "run"}, 2},
        {{"--check", "--json", "-j", "2", "run", "run"}, 2},
        {{"--check", "empty"}, 2},  // a failing check stays at 2
        {{"run"}, 2},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        Tree files;
        for (const auto& [name, content] : example_inputs())
            files["run/" + name] = content;
        files["empty/keep"] = "";
        write_tree(dir.path(), files);
        const std::pair<std::function<void()>, int> outputs[] = {
            {redirect(1, "/dev/full", O_WRONLY), ENOSPC}, {output_to_a_closed_pipe, EPIPE}};
        for (const auto& [output, error] : outputs) {
            ToolCommand command{.args = c.args, .directory = dir.path()};
            command.setup.prepare = output;
            const auto outcome = run_tool(command);
            EXPECT_EQ(outcome.exit_status, c.status) << c.args[0] << " " << error;
            EXPECT_EQ(outcome.err, std::string("fluxcal: cannot write to standard output: ") +
                                       std::strerror(error) + "\n")
                << c.args[0];
        }
    }
}

// A directory with a complete run's inputs, a list with one bad line and a plain file: a mistaken
// command line names its culprit on one line, ends with status 64 and changes nothing.
TEST(ToolCommandLine, UsageErrorsTouchNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x", "run"}, "unknown option '-x'"},
        {{"star.dat"}, "'star.dat' is not a directory"},
        {{"run", "nowhere"}, "'nowhere' is not a directory"},
        {{"-j"}, "option '-j' needs a value"},
        {{"-j", "0", "run"},
         "invalid value '0' for '-j' (wanted a number of runs from 1 to 1048576)"},
        {{"--jobs=4x", "run"},
         "invalid value '4x' for '--jobs' (wanted a number of runs from 1 to 1048576)"},
        {{"--shard", "2/2", "run"},
         "invalid value '2/2' for '--shard' (wanted K/N with 0 <= K < N)"},
        {{"--shard", "1", "run"}, "invalid value '1' for '--shard' (wanted K/N with 0 <= K < N)"},
        {{"--shard", "-1/2", "run"},
         "invalid value '-1/2' for '--shard' (wanted K/N with 0 <= K < N)"},
        {{"-j", "2"}, "no directory given"},
        {{"--check", "--bogus"}, "unknown option '--bogus'"},
        {{"--help", "-x"}, "unknown option '-x'"},
        {{"run", "--check", "--jobs"}, "option '--jobs' needs a value"},
        {{"--json", "run"}, "option '--json' goes with '--check'"},
        {{"--dirs-from", "missing.txt"}, "'missing.txt': No such file or directory"},
        {{"--dirs-from", "list.txt", "--dirs-from", "list.txt"},
         "option '--dirs-from' given twice"},
        {{"--"}, "no directory given"},
        {{"--rest", "left.txt"}, "no directory given"},
        {{"--rest", "", "run"}, "invalid value '' for '--rest' (wanted a file name)"},
        {{"--rest", "a", "--rest=b", "run"}, "option '--rest' given twice"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        Tree files = example_inputs();
        for (const auto& [name, content] : example_inputs())
            files["run/" + name] = content;
        files["list.txt"] = "run\n\nstar.dat\nrun\n";
        write_tree(dir.path(), files);
        const Tree before = read_tree(dir.path());
        const auto outcome = run_tool({.args = c.args, .directory = dir.path()});
        EXPECT_EQ(outcome.exit_status, 64) << c.message;
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "fluxcal: " + c.message + "; see 'fluxcal --help'\n");
        EXPECT_EQ(read_tree(dir.path()), before) << c.message;
    }
}

// A list line that names no directory is a failed entry of the batch, whichever shard holds it:
// the other entries run.
TEST(ToolCommandLine, AListedNameThatIsNoDirectoryIsAFailedEntry) {
    ScratchDir dir;
    write_tree(dir.path(), {{"run/keep", ""},
                            {"run2/keep", ""},
                            {"star.dat", ""},
                            {"list.txt", "run\n\nstar.dat\nnowhere\nrun2\n"}});
    const auto outcome =
        run_tool({.args = {"--dirs-from", "list.txt", "-j", "1"}, .directory = dir.path()});
    EXPECT_EQ(outcome.err, "");
    const std::string no_control =
        ": status 2 at statement 29 (reading the response curve file name from fluxcal.in): End "
        "of file\n";
    EXPECT_EQ(outcome.out, "'run'" + no_control +
                               "'star.dat': status 66: cannot enter the directory: Not a "
                               "directory\n"
                               "'nowhere': status 66: cannot enter the directory: No such file "
                               "or directory\n"
                               "'run2'" +
                               no_control + "total 4, succeeded 0, failed 4, not run 0\n");
    EXPECT_EQ(outcome.exit_status, 66);
    EXPECT_FALSE(file_exists(dir.file("nowhere")));
    const auto shard = run_tool({.args = {"--shard", "1/2", "--dirs-from", "list.txt", "-j", "1"},
                                 .directory = dir.path()});
    EXPECT_EQ(shard.out,
              "'star.dat': status 66: cannot enter the directory: Not a directory\n"
              "'run2'" +
                  no_control + "total 2, succeeded 0, failed 2, not run 0\n");
}

}  // namespace
}  // namespace fluxcal::testing
