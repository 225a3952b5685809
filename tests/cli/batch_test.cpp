// SPDX-License-Identifier: BSD-3-Clause
// Batch runs of the built tool: each run's files and log against a bare run of the same
// directory, the failure lines, the summary and the status; shards, lists on standard input,
// runs ended by signals and a batch stopped by SIGINT or SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "cli/tool_command.h"
#include "support/scratch_dir.h"
#include "tool_launcher.h"

namespace fluxcal::testing {
namespace {

const std::string expected_run = FLUXCAL_TEST_DATA "/example-run/";

std::string control(const std::string& spectrum, const std::string& sigma,
                    const std::string& output) {
    return "response.dat\n" + spectrum + "\n" + sigma + "\n" + output + "\n1000.0\n";
}

// The example with its control file replaced.
Tree example_with_control(const std::string& control_text) {
    Tree files = example_inputs();
    files["fluxcal.in"] = control_text;
    return files;
}

const std::string terminal_line = read_file(expected_run + "terminal.out");

struct RunCase {
    std::string name;
    Tree inputs;
    int status;
    std::string log;  // worked out from the report's rules, the terminal line from the example
};

std::vector<RunCase> run_cases() {
    auto locus = [](int statement, const std::string& unit_part) {
        return "At line " + std::to_string(statement) + " of file fluxcal" + unit_part + "\n";
    };
    // A longer log of an earlier run is written anew.
    Tree example = example_inputs();
    example["fluxcal.log"] = std::string(20000, '#') + "\n";
    return {
        {"example", example, 0, terminal_line},
        {"no_control", {}, 2, report(locus(29, " (Unit 24 \"fluxcal.in\")"), "End of file")},
        {"bad_sigma",
         {{"fluxcal.in", control("star.dat", "x1", "out.dat")}},
         2,
         report(locus(31, " (Unit 24 \"fluxcal.in\")"), "Bad real number in item 1 of list input")},
        // The terminal line, buffered for the log, stands between the traceback and the message.
        {"no_spectrum_dir", example_with_control(control("'nowhere/star.dat'", "1.5", "out.dat")),
         2,
         locus(56, "") + traceback_line + terminal_line +
             "Zelkor runtime error: No such file or directory\n"},
        // The log is the run's standard output, so a run told to write into it fails as a bare
        // run with its output sent there does.
        {"output_is_log", example_with_control(control("star.dat", "1.5", "fluxcal.log")), 2,
         locus(79, "") + traceback_line + terminal_line +
             "Zelkor runtime error: File already opened in another unit\n"},
    };
}

// A bare run in the directory, standard output and error both sent to its fluxcal.log.
ChildOutcome bare_run_into_log(const std::string& directory) {
    ToolCommand command{.directory = directory};
    command.setup.prepare = [] {
        const int log = open("fluxcal.log", O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(log, 1);
        dup2(log, 2);
        close(log);
    };
    return run_tool(command);
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Three at once, and eight at once, more than there are runs.
class EachRun : public ::testing::TestWithParam<std::string> {};

TEST_P(EachRun, IsTheBareRunOfItsDirectory) {
    ScratchDir root;
    std::vector<std::string> args{"-j", GetParam()};
    for (const RunCase& c : run_cases()) {
        write_tree(root.file("batch/" + c.name), c.inputs);
        write_tree(root.file("bare/" + c.name), c.inputs);
        std::filesystem::create_directories(root.file("batch/" + c.name));
        std::filesystem::create_directories(root.file("bare/" + c.name));
        args.push_back(c.name);
    }
    const auto outcome = run_tool({.args = args, .directory = root.file("batch")});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, "");
    const std::vector<std::string> lines = lines_of(outcome.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "total 5, succeeded 1, failed 4, not run 0");
    EXPECT_EQ(sorted({lines.begin(), lines.end() - 1}),
              (std::vector<std::string>{
                  "'bad_sigma': status 2 at statement 31 (reading sigma from fluxcal.in): Bad "
                  "real number in item 1 of list input",
                  "'no_control': status 2 at statement 29 (reading the response curve file name "
                  "from fluxcal.in): End of file",
                  "'no_spectrum_dir': status 2 at statement 56 (opening the spectrum file): No "
                  "such file or directory",
                  "'output_is_log': status 2 at statement 79 (opening the output file): File "
                  "already opened in another unit",
              }));
    for (const RunCase& c : run_cases()) {
        const std::string batch_dir = root.file("batch/" + c.name);
        const std::string bare_dir = root.file("bare/" + c.name);
        EXPECT_EQ(read_file(batch_dir + "/fluxcal.log"), c.log) << c.name;
        EXPECT_EQ(bare_run_into_log(bare_dir).exit_status, c.status) << c.name;
        EXPECT_EQ(read_tree(batch_dir), read_tree(bare_dir)) << c.name;
    }
    EXPECT_EQ(read_file(root.file("batch/example/star_cal.dat")),
              read_file(expected_run + "star_cal.dat"));
    EXPECT_EQ(read_file(root.file("batch/example/minimum.out")),
              read_file(expected_run + "minimum.out"));
}

INSTANTIATE_TEST_SUITE_P(Batch, EachRun, ::testing::Values("3", "8"));

// A limit on file sizes ends the example's run with SIGXFSZ once its calibrated file outgrows
// it; the other run writes less and fails on its own. The batch shows the signal as a shell does
// and ends with the largest status.
class EndedBySignal : public ::testing::TestWithParam<std::string> {};

TEST_P(EndedBySignal, IsAFailureWithItsStatus) {
    ScratchDir root;
    write_tree(root.file("example"), example_inputs());
    std::filesystem::create_directories(root.file("empty"));
    ToolCommand command{.args = {"-j", GetParam(), "example", "empty"}, .directory = root.path()};
    command.setup.prepare = [] {
        const rlimit small{20000, 20000};
        setrlimit(RLIMIT_FSIZE, &small);
    };
    const auto outcome = run_tool(command);
    const int status = 128 + SIGXFSZ;
    EXPECT_EQ(outcome.exit_status, status);
    const std::vector<std::string> lines = lines_of(outcome.out);
    ASSERT_EQ(lines.size(), 3u) << outcome.out;
    EXPECT_EQ(sorted({lines[0], lines[1]}),
              (std::vector<std::string>{
                  "'empty': status 2 at statement 29 (reading the response curve file name from "
                  "fluxcal.in): End of file",
                  "'example': status " + std::to_string(status) + ": killed by signal " +
                      std::to_string(SIGXFSZ) + " (SIGXFSZ)",
              }));
    EXPECT_EQ(lines[2], "total 2, succeeded 0, failed 2, not run 0");
}

INSTANTIATE_TEST_SUITE_P(Batch, EndedBySignal, ::testing::Values("2", "8"));

std::set<std::string> dirs_with_log(const std::string& root, const std::vector<std::string>& dirs) {
    std::set<std::string> found;
    for (const std::string& dir : dirs) {
        if (file_exists(root + "/" + dir + "/fluxcal.log")) found.insert(dir);
        std::filesystem::remove(root + "/" + dir + "/fluxcal.log");
        std::filesystem::remove(root + "/" + dir + "/fluxcal.in");
    }
    return found;
}

// The whole list is the command line's directories, then the list file's: its positions decide.
TEST(Batch, ShardsCoverTheWholeListOnce) {
    ScratchDir root;
    const std::vector<std::string> whole{"d5", "d6", "d0", "d1", "d2", "d3", "d4"};
    for (const std::string& dir : whole)
        std::filesystem::create_directories(root.file(dir));
    write_tree(root.path(), {{"list.txt", "d0\nd1\n\nd2\nd3\nd4\n"}});
    for (const std::uint64_t count : {1u, 2u, 3u, 7u, 9u}) {
        std::multiset<std::string> covered;
        for (std::uint64_t index = 0; index < count; ++index) {
            const std::string shard = std::to_string(index) + "/" + std::to_string(count);
            const auto outcome = run_tool(
                {.args = {"--shard", shard, "--dirs-from", "list.txt", "-j", "2", "d5", "d6"},
                 .directory = root.path()});
            std::set<std::string> expected;
            for (std::size_t p = index; p < whole.size(); p += count)
                expected.insert(whole[p]);
            const std::set<std::string> ran = dirs_with_log(root.path(), whole);
            EXPECT_EQ(ran, expected) << shard;
            const std::string n = std::to_string(expected.size());
            ASSERT_FALSE(outcome.out.empty()) << shard;
            EXPECT_EQ(lines_of(outcome.out).back(),
                      "total " + n + ", succeeded 0, failed " + n + ", not run 0");
            EXPECT_EQ(outcome.exit_status, expected.empty() ? 0 : 2) << shard;
            covered.insert(ran.begin(), ran.end());
        }
        EXPECT_EQ(covered, std::multiset<std::string>(whole.begin(), whole.end())) << count;
    }
}

TEST(Batch, DirectoriesFromStandardInput) {
    ScratchDir root;
    write_tree(root.file("a"), example_inputs());
    std::filesystem::create_directories(root.file("b"));
    const auto outcome =
        run_tool({.args = {"--dirs-from", "-"}, .directory = root.path(), .input = "a\n\nb"});
    EXPECT_EQ(outcome.out,
              "'b': status 2 at statement 29 (reading the response curve file name from "
              "fluxcal.in): End of file\n"
              "total 2, succeeded 1, failed 1, not run 0\n");
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(read_file(root.file("a/star_cal.dat")), read_file(expected_run + "star_cal.dat"));
    EXPECT_EQ(read_file(root.file("a/fluxcal.log")), terminal_line);
}

TEST(Batch, EveryRunSucceedingGivesStatusZero) {
    ScratchDir root;
    for (const char* dir : {"a", "b", "c"})
        write_tree(root.file(dir), example_inputs());
    const auto outcome = run_tool({.args = {"a", "b", "c"}, .directory = root.path()});
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.out, "total 3, succeeded 3, failed 0, not run 0\n");
    EXPECT_EQ(outcome.err, "");
}

// The processes whose parent is the given one.
std::vector<pid_t> children_of(pid_t parent_pid) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = read_file(entry.path().string() + "/stat");
        // "pid (command) state ppid ...": the command may hold blanks and parentheses.
        const std::size_t after = stat.rfind(')');
        if (after == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + after + 1, " %c %d", &state, &parent) != 2) continue;
        if (parent == parent_pid) found.push_back(std::stoi(name));
    }
    return found;
}

// The processes left whose parent is the test: with the test as the subreaper of its
// descendants, a run that outlived its batch would be one of them. Each found is killed by its id
// and reaped, so that none is left behind by a failing test.
std::vector<pid_t> descendants_left() {
    const std::vector<pid_t> found = children_of(getpid());
    for (const pid_t pid : found) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return found;
}

// The runs orphaned by a killed parent end on its death, each as soon as the system gets to it,
// and, with the test as their subreaper, are reaped here.
void reap_orphans() {
    for (int i = 0; i < 5000; ++i) {
        int status = 0;
        while (waitpid(-1, &status, WNOHANG) > 0) {
        }
        if (waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Each of the first runs reads its control file from a named pipe, so that it waits until the
// test writes into it. They fill every place the batch has, so that the last two directories
// have not started when the batch is stopped.
struct StopCase {
    int waiting;
    std::string jobs;
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.waiting << " waiting, -j " << c.jobs;
}

class StoppedBatch : public ::testing::TestWithParam<StopCase> {
  protected:
    void SetUp() override {
        // qemu-user refuses the request, so no test under the emulator can see the orphans.
        if (under_emulator && prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
            GTEST_SKIP() << "the emulator makes no process a subreaper";
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        begin();
    }

    // A batch in a fresh directory, its first runs waiting.
    void begin() {
        root_ = std::make_unique<ScratchDir>();
        waiting_.clear();
        std::vector<std::string> args{"-j", GetParam().jobs, "--rest", "rest.txt"};
        for (int i = 0; i < GetParam().waiting; ++i) {
            const std::string dir = "f" + std::to_string(i);
            write_tree(root_->file(dir), example_inputs());
            std::filesystem::remove(root_->file(dir + "/fluxcal.in"));
            ASSERT_EQ(mkfifo(root_->file(dir + "/fluxcal.in").c_str(), 0666), 0);
            waiting_.push_back(dir);
            args.push_back(dir);
        }
        for (const char* dir : {"b", "c"}) {
            write_tree(root_->file(dir), example_inputs());
            args.push_back(dir);
        }
        tool_ = start_tool(args, root_->path());
        // The batch makes a run's log just before starting it.
        for (const std::string& dir : waiting_) {
            for (int i = 0; i < 20000 && !file_exists(root_->file(dir + "/fluxcal.log")); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_TRUE(file_exists(root_->file(dir + "/fluxcal.log"))) << dir;
        }
    }

    // A run still waiting on its pipe gets its control file, so that none is left behind.
    void TearDown() override {
        feed_control_files(false);
        EXPECT_EQ(descendants_left(), std::vector<pid_t>{});
    }

    // Each waiting run's control file, once the run has its pipe open; a run that is gone (or
    // never comes, within 10 s) is a failure when `must_wait` says the runs should be there.
    void feed_control_files(bool must_wait = true) {
        const std::string text = read_file(FLUXCAL_TEST_DATA "/../../examples/fluxcal.in");
        for (const std::string& dir : waiting_) {
            const std::string fifo_path = root_->file(dir + "/fluxcal.in");
            int fifo = -1;
            for (int i = 0; i < (must_wait ? 10000 : 1) && fifo < 0; ++i) {
                fifo = open(fifo_path.c_str(), O_WRONLY | O_NONBLOCK);  // ENXIO: no reader yet
                if (fifo < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (fifo < 0) {
                EXPECT_FALSE(must_wait) << dir << " has no run reading its control file";
                continue;
            }
            EXPECT_EQ(write(fifo, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            close(fifo);
        }
    }

    void expect_last_not_started() {
        EXPECT_FALSE(file_exists(root_->file("b/fluxcal.log")));
        EXPECT_FALSE(file_exists(root_->file("c/fluxcal.log")));
        EXPECT_FALSE(file_exists(root_->file("b/star_cal.dat")));
    }

    std::string total() const { return std::to_string(GetParam().waiting + 2); }

    std::unique_ptr<ScratchDir> root_;
    std::vector<std::string> waiting_;
    StartedTool tool_{};
};

// The batch takes a stop signal before the end of any run it has let finish, so neither of the
// last two starts; each of them is listed, here and in the list of the directories left.
TEST_P(StoppedBatch, AFirstSignalLetsTheRunningRunsFinish) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        if (signal_number != SIGINT) begin();
        kill(tool_.pid, signal_number);
        feed_control_files();
        const auto outcome = finish_tool(tool_);
        const std::string name = sigabbrev_np(signal_number);
        EXPECT_EQ(outcome.exit_status, 128 + signal_number) << name;
        const std::string n = std::to_string(GetParam().waiting);
        EXPECT_EQ(outcome.out, "'b': not run\n'c': not run\ntotal " + total() + ", succeeded " + n +
                                   ", failed 0, not run 2, interrupted by SIG" + name + "\n");
        EXPECT_EQ(outcome.err, "");
        for (const std::string& dir : waiting_) {
            EXPECT_EQ(read_file(root_->file(dir + "/star_cal.dat")),
                      read_file(expected_run + "star_cal.dat"));
            EXPECT_EQ(read_file(root_->file(dir + "/fluxcal.log")), terminal_line);
        }
        expect_last_not_started();
        EXPECT_EQ(read_file(root_->file("rest.txt")), "b\nc\n");
        EXPECT_EQ(descendants_left(), std::vector<pid_t>{}) << name;
    }
}

// A stop signal counts from its sending, not from when the batch gets to it: sent while the batch
// is held stopped, it keeps the last two from starting though the runs end before the batch can
// take it.
TEST_P(StoppedBatch, AStopSignalCountsFromItsSending) {
    ASSERT_EQ(kill(tool_.pid, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(waitpid(tool_.pid, &status, WUNTRACED), tool_.pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_EQ(kill(tool_.pid, SIGTERM), 0);
    feed_control_files();
    // The runs end with their terminal line; then time for a worker to take a further directory,
    // as it would if it did not wait for the batch.
    for (const std::string& dir : waiting_) {
        for (int i = 0; i < 10000 && read_file(root_->file(dir + "/fluxcal.log")) != terminal_line;
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(kill(tool_.pid, SIGCONT), 0);
    const auto outcome = finish_tool(tool_);
    EXPECT_EQ(outcome.exit_status, 128 + SIGTERM);
    EXPECT_EQ(outcome.out, "'b': not run\n'c': not run\ntotal " + total() + ", succeeded " +
                               std::to_string(waiting_.size()) +
                               ", failed 0, not run 2, interrupted by SIGTERM\n");
    expect_last_not_started();
}

// The first of the two signals stops the batch, the other is passed on and ends the runs, which
// are listed as killed and kept in the list of the directories left; that list finishes the
// batch. The batch may take the two in either order.
TEST_P(StoppedBatch, ASecondSignalIsPassedOnToTheRuns) {
    kill(tool_.pid, SIGTERM);
    kill(tool_.pid, SIGINT);
    const auto outcome = finish_tool(tool_);
    EXPECT_EQ(descendants_left(), std::vector<pid_t>{});
    const int first = outcome.exit_status - 128;
    ASSERT_TRUE(first == SIGINT || first == SIGTERM) << outcome.exit_status;
    const int passed_on = first == SIGINT ? SIGTERM : SIGINT;
    std::vector<std::string> lines = lines_of(outcome.out);
    ASSERT_EQ(lines.size(), waiting_.size() + 3) << outcome.out;
    EXPECT_EQ(lines.back(), "total " + total() + ", succeeded 0, failed " +
                                std::to_string(waiting_.size()) +
                                ", not run 2, interrupted by SIG" + sigabbrev_np(first));
    std::vector<std::string> expected;
    for (const std::string& dir : waiting_) {
        expected.push_back("'" + dir + "': status " + std::to_string(128 + passed_on) +
                           ": killed by signal " + std::to_string(passed_on) + " (SIG" +
                           sigabbrev_np(passed_on) +
                           "), passed on by the batch; its files may be incomplete");
    }
    // The runs end in any order; the directories left follow in the order of the list.
    EXPECT_EQ(sorted({lines.begin(), lines.end() - 3}), expected);
    EXPECT_EQ(lines[lines.size() - 3], "'b': not run");
    EXPECT_EQ(lines[lines.size() - 2], "'c': not run");
    expect_last_not_started();
    std::string rest;
    for (const std::string& dir : waiting_)
        rest += dir + "\n";
    EXPECT_EQ(read_file(root_->file("rest.txt")), rest + "b\nc\n");

    for (const std::string& dir : waiting_) {
        std::filesystem::remove(root_->file(dir + "/fluxcal.in"));
        write_tree(root_->file(dir), example_inputs());
    }
    waiting_.clear();
    const auto resumed =
        run_tool({.args = {"--dirs-from", "rest.txt"}, .directory = root_->path()});
    EXPECT_EQ(resumed.out,
              "total " + total() + ", succeeded " + total() + ", failed 0, not run 0\n");
    EXPECT_EQ(resumed.exit_status, 0);
    EXPECT_EQ(read_file(root_->file("b/star_cal.dat")), read_file(expected_run + "star_cal.dat"));
}

// Killed outright, the batch takes its runs along: none goes on unattended.
TEST_P(StoppedBatch, NoRunOutlivesAKilledBatch) {
    kill(tool_.pid, SIGKILL);
    EXPECT_EQ(finish_tool(tool_).signal, SIGKILL);
    reap_orphans();
    EXPECT_EQ(descendants_left(), std::vector<pid_t>{});
    waiting_.clear();
}

// A worker of the batch's killed from outside takes its waiting run along: the run is listed as
// killed with it, and another worker runs the directories left.
TEST_P(StoppedBatch, AKilledWorkerIsReplaced) {
    // A worker whose run holds its directory (on descriptor 3, where a run of the batch takes its
    // names from); the run is forked after its log is made.
    std::string killed_dir;
    for (int i = 0; i < 10000 && killed_dir.empty(); ++i) {
        for (const pid_t worker : children_of(tool_.pid)) {
            for (const pid_t run : children_of(worker)) {
                std::error_code error;
                const std::string dir =
                    std::filesystem::read_symlink("/proc/" + std::to_string(run) + "/fd/3", error)
                        .filename()
                        .string();
                if (std::find(waiting_.begin(), waiting_.end(), dir) == waiting_.end()) continue;
                killed_dir = dir;
                ASSERT_EQ(kill(worker, SIGKILL), 0);
                break;
            }
            if (!killed_dir.empty()) break;
        }
        if (killed_dir.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(killed_dir.empty()) << "no run of the batch's holds its directory";
    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), killed_dir));
    feed_control_files();
    const auto outcome = finish_tool(tool_);
    reap_orphans();
    EXPECT_EQ(outcome.exit_status, 128 + SIGKILL);
    EXPECT_EQ(outcome.out, "'" + killed_dir +
                               "': status 137: killed by signal 9 (SIGKILL) with the batch's "
                               "process that started it; its files may be incomplete\ntotal " +
                               total() + ", succeeded " + std::to_string(waiting_.size() + 2) +
                               ", failed 1, not run 0\n");
    for (const char* dir : {"b", "c"}) {
        EXPECT_EQ(read_file(root_->file(std::string(dir) + "/star_cal.dat")),
                  read_file(expected_run + "star_cal.dat"))
            << dir;
    }
    // Killed with its worker, the run belongs to the directories left.
    EXPECT_EQ(read_file(root_->file("rest.txt")), killed_dir + "\n");
}

INSTANTIATE_TEST_SUITE_P(OneAndMany, StoppedBatch,
                         ::testing::Values(StopCase{1, "1"}, StopCase{5, "5"}),
                         [](const auto& info) {
                             return "waiting" + std::to_string(info.param.waiting);
                         });

// A stop signal already waiting when the batch starts: nothing runs, the summary says why.
TEST(Batch, ASignalBeforeTheFirstRunStartsNone) {
    ScratchDir root;
    write_tree(root.file("a"), example_inputs());
    const StartedTool tool = start_tool({"a"}, root.path(), [] {
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        sigprocmask(SIG_BLOCK, &term, nullptr);
        raise(SIGTERM);  // pending across the exec
    });
    const auto outcome = finish_tool(tool);
    EXPECT_EQ(outcome.exit_status, 143);
    EXPECT_EQ(outcome.out,
              "'a': not run\ntotal 1, succeeded 0, failed 0, not run 1, interrupted by SIGTERM\n");
    EXPECT_FALSE(file_exists(root.file("a/fluxcal.log")));
}

// A list read from a pipe no one writes: a stop signal ends the wait, and nothing runs.
TEST(Batch, ASignalEndsTheWaitForTheList) {
    ScratchDir root;
    write_tree(root.file("a"), example_inputs());
    ASSERT_EQ(mkfifo(root.file("list").c_str(), 0666), 0);
    // The test holds the pipe's other end, so that the batch's open goes through and its read
    // waits.
    const int keep = open(root.file("list").c_str(), O_RDWR);
    const StartedTool tool = start_tool({"--dirs-from", "list", "a"}, root.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(tool.pid, SIGHUP);
    const auto outcome = finish_tool(tool);
    close(keep);
    EXPECT_EQ(outcome.exit_status, 128 + SIGHUP);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err,
              "fluxcal: interrupted by SIGHUP while reading the list of directories; nothing was "
              "run\n");
    EXPECT_FALSE(file_exists(root.file("a/fluxcal.log")));
}

}  // namespace
}  // namespace fluxcal::testing
