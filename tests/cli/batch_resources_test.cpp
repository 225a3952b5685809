// SPDX-License-Identifier: BSD-3-Clause
// A batch against what its surroundings do: a reader that stops reading its lines, a batch killed
// outright, signals it was started with ignored, and a low limit on descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "cli/tool_command.h"
#include "support/scratch_dir.h"

namespace fluxcal::testing {
namespace {

const std::string no_control_tail =
    ": status 2 at statement 29 (reading the response curve file name from fluxcal.in): End of "
    "file";

std::string dir_name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "d%04d", i);
    return name;
}

std::size_t logs_made(const ScratchDir& root, int dirs) {
    std::size_t count = 0;
    for (int i = 0; i < dirs; ++i)
        count += file_exists(root.file(dir_name(i) + "/fluxcal.log"));
    return count;
}

// The count of logs once it has not changed for a quarter of a second (within 20 s).
std::size_t settled_logs(const ScratchDir& root, int dirs) {
    std::size_t last = logs_made(root, dirs);
    for (int i = 0; i < 80; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const std::size_t now = logs_made(root, dirs);
        if (now == last) return now;
        last = now;
    }
    return last;
}

std::string read_all(int descriptor) {
    std::string text;
    char chunk[65536];
    for (ssize_t count; (count = read(descriptor, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(count));
    return text;
}

// Empty directories, each run failing at once with a line of its own, far more lines than a
// pipe of one page and the batch's memory for waiting lines hold; the test reads none of them
// until it says so.
class StuckReader : public ::testing::Test {
  protected:
    static constexpr int dirs = 2000;

    void SetUp() override {
        for (int i = 0; i < dirs; ++i)
            std::filesystem::create_directories(root_.file(dir_name(i)));
        ASSERT_EQ(pipe(ends_), 0);
        ASSERT_GT(fcntl(ends_[1], F_SETPIPE_SZ, 4096), 0);
        std::vector<std::string> args{"-j", "4"};
        for (int i = 0; i < dirs; ++i)
            args.push_back(dir_name(i));
        const int out = ends_[1];
        tool_ = start_tool(args, root_.path(), [out] { dup2(out, 1); });
        close(ends_[1]);
    }

    void TearDown() override { close(ends_[0]); }

    ScratchDir root_;
    int ends_[2] = {-1, -1};
    StartedTool tool_{};
};

// The batch stops starting runs while its lines wait, and goes on once the reader reads: every
// line comes, in the end.
TEST_F(StuckReader, HoldsBackRunsUntilTheReaderCatchesUp) {
    const std::size_t held = settled_logs(root_, dirs);
    EXPECT_LT(held, static_cast<std::size_t>(dirs));
    const std::string out = read_all(ends_[0]);
    const auto outcome = finish_tool(tool_);
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, "");
    std::vector<std::string> lines = lines_of(out);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(dirs) + 1);
    EXPECT_EQ(lines.back(), "total 2000, succeeded 0, failed 2000, not run 0");
    lines.pop_back();
    std::sort(lines.begin(), lines.end());
    for (int i = 0; i < dirs; ++i)
        EXPECT_EQ(lines[static_cast<std::size_t>(i)], "'" + dir_name(i) + "'" + no_control_tail);
}

// A stop signal is taken though the reader reads nothing: no run starts after it, and the batch
// ends with the lines it could not write counted on standard error.
TEST_F(StuckReader, TakesAStopSignalAndCountsTheLinesLost) {
    const std::size_t held = settled_logs(root_, dirs);
    ASSERT_LT(held, static_cast<std::size_t>(dirs));
    kill(tool_.pid, SIGTERM);
    const auto outcome = finish_tool(tool_);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exit_status, 128 + SIGTERM);
    EXPECT_EQ(logs_made(root_, dirs), held);
    // What the pipe took: whole lines, then perhaps part of one.
    const std::string out = read_all(ends_[0]);
    const auto written = static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
    const std::size_t lost = dirs + 1 - written;  // a line for each directory, and the summary
    EXPECT_EQ(outcome.err, "fluxcal: " + std::to_string(lost) +
                               " lines were not written to standard output: its reader took "
                               "none of them for a second after SIGTERM\n");
}

// Killed outright, the batch leaves in --rest every directory not known to have succeeded: the
// whole list, written before the first run.
TEST(BatchRest, AKilledBatchLeavesTheWholeList) {
    ScratchDir root;
    write_tree(root.file("waits"), example_inputs());
    std::filesystem::remove(root.file("waits/fluxcal.in"));
    ASSERT_EQ(mkfifo(root.file("waits/fluxcal.in").c_str(), 0666), 0);
    std::vector<std::string> args{"-j", "1", "--rest", "rest.txt", "waits"};
    std::string whole = "waits\n";
    for (int i = 0; i < 50; ++i) {
        write_tree(root.file(dir_name(i)), example_inputs());
        args.push_back(dir_name(i));
        whole += dir_name(i) + "\n";
    }
    write_file(root.file("rest.txt"), "an older list\n");
    const StartedTool tool = start_tool(args, root.path());
    for (int i = 0; i < 20000 && !file_exists(root.file("waits/fluxcal.log")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(file_exists(root.file("waits/fluxcal.log")));
    kill(tool.pid, SIGKILL);
    EXPECT_EQ(finish_tool(tool).signal, SIGKILL);
    EXPECT_EQ(read_file(root.file("rest.txt")), whole);
    // Nothing is left beside it.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root.path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

// A signal ignored when the batch was started stays ignored; SIGCHLD ignored takes no run's end
// from the batch.
TEST(BatchSignals, IgnoredAtStart) {
    const struct {
        const char* name;
        int ignored;
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGCHLD", SIGCHLD}};
    for (const auto& c : cases) {
        ScratchDir root;
        write_tree(root.file("waits"), example_inputs());
        std::filesystem::remove(root.file("waits/fluxcal.in"));
        ASSERT_EQ(mkfifo(root.file("waits/fluxcal.in").c_str(), 0666), 0);
        write_tree(root.file("after"), example_inputs());
        const int ignored = c.ignored;
        const StartedTool tool = start_tool({"-j", "1", "waits", "after"}, root.path(),
                                            [ignored] { signal(ignored, SIG_IGN); });
        for (int i = 0; i < 20000 && !file_exists(root.file("waits/fluxcal.log")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (c.ignored != SIGCHLD) kill(tool.pid, c.ignored);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::string control = read_file(FLUXCAL_TEST_DATA "/../../examples/fluxcal.in");
        const int fifo = open(root.file("waits/fluxcal.in").c_str(), O_WRONLY);
        ASSERT_GE(fifo, 0) << c.name;
        EXPECT_EQ(write(fifo, control.data(), control.size()),
                  static_cast<ssize_t>(control.size()));
        close(fifo);
        const auto outcome = finish_tool(tool);
        EXPECT_EQ(outcome.out, "total 2, succeeded 2, failed 0, not run 0\n") << c.name;
        EXPECT_EQ(outcome.exit_status, 0) << c.name;
    }
}

// Many runs under a limit of descriptors far below their number: none is left open by a run,
// its log or its directory.
TEST(BatchResources, NoDescriptorIsLeftBehind) {
    ScratchDir root;
    std::vector<std::string> args{"-j", "3"};
    for (int i = 0; i < 300; ++i) {
        write_tree(root.file(dir_name(i)), example_inputs());
        args.push_back(dir_name(i));
    }
    ToolCommand command{.args = args, .directory = root.path()};
    command.setup.prepare = [] {
        const rlimit few{24, 24};
        setrlimit(RLIMIT_NOFILE, &few);
    };
    const auto outcome = run_tool(command);
    EXPECT_EQ(outcome.out, "total 300, succeeded 300, failed 0, not run 0\n");
    EXPECT_EQ(outcome.exit_status, 0);
}

}  // namespace
}  // namespace fluxcal::testing
