// SPDX-License-Identifier: BSD-3-Clause
// The batch's own system calls through the fault shim: its lines are written whole whatever
// share of them each write takes; a fork or a pipe the system refuses for want of processes,
// memory or descriptors is tried again before the directory counts as failed; a worker that dies
// before it takes a directory is replaced; a wait that fails never loses a run; a log the run's
// process cannot empty fails the run; no descriptor is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <vector>

#include "batch/batch.h"
#include "faults/fault_shim.h"
#include "files/report_output.h"
#include "support/child.h"
#include "support/scratch_dir.h"

namespace fluxcal::testing {
namespace {

std::string drain(int descriptor) {
    std::string text;
    char chunk[4096];
    ssize_t count;
    while ((count = read(descriptor, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(count));
    return text;
}

// Every write takes half of what it is given; then the second write of a text fails.
TEST(WriteText, ShortWritesAreFinishedAndFailuresReported) {
    const std::string line = "'a': status 2 at statement 61 (reading the spectrum header): x\n";
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    arm({.call = FileCall::write, .fault = Fault::short_transfer, .k = every_call});
    EXPECT_TRUE(write_text(ends[1], line));
    EXPECT_GT(shim_state().calls[static_cast<std::size_t>(FileCall::write)], 1);
    arm({.call = FileCall::write,
         .fault = Fault::no_space,
         .k = 2,
         .background = Fault::short_transfer});
    const std::string text = line + line + line;
    errno = 0;
    EXPECT_FALSE(write_text(ends[1], text));
    EXPECT_EQ(errno, ENOSPC);
    arm({});
    close(ends[1]);
    // The whole first line, then the half of the text the first write took.
    EXPECT_EQ(drain(ends[0]), line + text.substr(0, text.size() / 2));
    close(ends[0]);
}

struct ForkCase {
    std::string name;
    FaultPlan plan;
    int forks;  // the forks the batch makes
    std::string out;
    int status;
    std::vector<FaultPlan> further{};  // armed besides the plan
    std::vector<std::string> dirs{"a"};
};

// The process's open descriptors, each with what it is open on.
std::set<std::string> descriptors_open() {
    std::set<std::string> open;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        open.insert(entry.path().filename().string() + " on " +
                    std::filesystem::read_symlink(entry.path(), error).string());
    }
    return open;
}

std::size_t open_descriptors() {
    return descriptors_open().size();
}

// A batch of one worker over the directories in dir, in a child process; the batch's process
// tells on standard error of the descriptors it holds after the batch beyond those before it.
ChildOutcome batch_over(const ScratchDir& dir, const std::vector<std::string>& dirs = {"a"},
                        const batch::RunHook* hook = nullptr) {
    return run_child(
        [&dirs, hook] {
            batch::BatchRequest request;
            request.dirs = dirs;
            request.jobs = 1;
            request.run_hook = hook;
            const std::set<std::string> before = descriptors_open();
            const int status = batch::run_batch(request);
            for (const std::string& open : descriptors_open()) {
                if (before.count(open) == 0) std::fprintf(stderr, "left open: %s\n", open.c_str());
            }
            _exit(status);
        },
        {.directory = dir.path()});
}

// A batch of one directory whose run fails at once; only the forks meet the fault.
TEST(BatchFork, ARefusedForkIsTriedAgain) {
    const std::string reason = std::strerror(EAGAIN);
    const auto run_line_of = [](const std::string& dir) {
        return "'" + dir +
               "': status 2 at statement 29 (reading the response curve file name from "
               "fluxcal.in): End of file\n";
    };
    const std::string run_line = run_line_of("a");
    // The batch's first fork makes the worker that starts the runs, the next ones the runs; the
    // batch makes two pipes for each worker.
    const ForkCase cases[] = {
        {"worker once",
         {.call = FileCall::fork, .fault = Fault::no_processes, .k = 1},
         3,
         run_line + "total 1, succeeded 0, failed 1, not run 0\n",
         2},
        {"run once",
         {.call = FileCall::fork, .fault = Fault::no_processes, .k = 2},
         3,
         run_line + "total 1, succeeded 0, failed 1, not run 0\n",
         2},
        {"run always",
         {.call = FileCall::fork, .fault = Fault::no_processes, .k = 2, .onward = true},
         9,
         "'a': status 71: cannot start the run: " + reason +
             "\ntotal 1, succeeded 0, failed 1, not run 0\n",
         71},
        {"always",
         {.call = FileCall::fork, .fault = Fault::no_processes, .k = every_call},
         8,
         "'a': status 71: cannot start the run: " + reason +
             "\ntotal 1, succeeded 0, failed 1, not run 0\n",
         71},
        // Short of memory, or of descriptors for the worker's pipes: a passing shortage too.
        {"run once, no memory",
         {.call = FileCall::fork, .fault = Fault::no_memory, .k = 2},
         3,
         run_line + "total 1, succeeded 0, failed 1, not run 0\n",
         2},
        {"run always, no memory",
         {.call = FileCall::fork, .fault = Fault::no_memory, .k = 2, .onward = true},
         9,
         "'a': status 71: cannot start the run: " + std::string(std::strerror(ENOMEM)) +
             "\ntotal 1, succeeded 0, failed 1, not run 0\n",
         71},
        {"pipe once, no descriptors",
         {.call = FileCall::pipe, .fault = Fault::too_many_files, .k = 1},
         2,
         run_line + "total 1, succeeded 0, failed 1, not run 0\n",
         2},
        {"second pipe once, no processes",
         {.call = FileCall::pipe, .fault = Fault::no_processes, .k = 2},
         2,
         run_line + "total 1, succeeded 0, failed 1, not run 0\n",
         2},
        {"pipe always, no descriptors",
         {.call = FileCall::pipe, .fault = Fault::too_many_files, .k = every_call},
         0,
         "'a': status 71: cannot start the run: " + std::string(std::strerror(EMFILE)) +
             "\ntotal 1, succeeded 0, failed 1, not run 0\n",
         71},
        // A worker that dies before it takes a directory charges it nothing; when every one
        // does, the directory fails with how the last one ended.
        {"worker killed once",
         {.call = FileCall::fork, .fault = Fault::child_killed, .k = 1},
         3,
         run_line + "total 1, succeeded 0, failed 1, not run 0\n",
         2},
        {"every worker killed",
         {.call = FileCall::fork, .fault = Fault::child_killed, .k = every_call},
         5,
         "'a': status 71: cannot start the run: the batch's process that was to start it was "
         "killed by signal 9 (SIGKILL)\ntotal 1, succeeded 0, failed 1, not run 0\n",
         71},
        // The same, each worker reaped before its pipe ends.
        {"worker killed once, reaped before its pipe ends",
         {.call = FileCall::fork, .fault = Fault::child_killed_held, .k = 1},
         3,
         run_line + "total 1, succeeded 0, failed 1, not run 0\n",
         2},
        {"every worker killed, each reaped before its pipe ends",
         {.call = FileCall::fork, .fault = Fault::child_killed_held, .k = every_call},
         5,
         "'a': status 71: cannot start the run: the batch's process that was to start it was "
         "killed by signal 9 (SIGKILL)\ntotal 1, succeeded 0, failed 1, not run 0\n",
         71},
        // The refusals are counted again after a worker or a run has started: four, a worker
        // that dies at once, four more; four refused forks of a's run, a's run, four of b's.
        {"pipe refused, a worker, refused again",
         {.call = FileCall::pipe, .fault = Fault::too_many_files, .k = 1, .until = 4},
         3,
         run_line + "total 1, succeeded 0, failed 1, not run 0\n",
         2,
         {{.call = FileCall::fork, .fault = Fault::child_killed, .k = 1},
          {.call = FileCall::pipe, .fault = Fault::too_many_files, .k = 7, .until = 10}}},
        {"run refused, a run, refused again",
         {.call = FileCall::fork, .fault = Fault::no_memory, .k = 2, .until = 5},
         11,
         run_line + run_line_of("b") + "total 2, succeeded 0, failed 2, not run 0\n",
         2,
         {{.call = FileCall::fork, .fault = Fault::no_memory, .k = 7, .until = 10}},
         {"a", "b"}},
    };
    shim_state();  // shared with the children before the first fork
    for (const ForkCase& c : cases) {
        ScratchDir dir;
        for (const std::string& name : c.dirs)
            std::filesystem::create_directories(dir.file(name));
        arm(c.plan, c.further);
        const ChildOutcome outcome = batch_over(dir, c.dirs);
        EXPECT_EQ(shim_state().calls[static_cast<std::size_t>(FileCall::fork)], c.forks) << c.name;
        EXPECT_EQ(outcome.out, c.out) << c.name;
        EXPECT_EQ(outcome.exit_status, c.status) << c.name;
        EXPECT_EQ(outcome.err, "") << c.name;
        arm({});
    }
}

// The waits for a run's end and for a worker's: one that fails is tried again, by the process's
// id; a run whose end the system will not give is a failure with the reason, and belongs to the
// directories left.
TEST(BatchWait, AFailedWaitNeverLosesARun) {
    const std::string run_line =
        "'a': status 2 at statement 29 (reading the response curve file name from fluxcal.in): "
        "End of file\n";
    const struct {
        const char* name;
        FaultPlan plan;
        std::string out;
        std::string rest;
    } cases[] = {
        {"once", {.call = FileCall::wait, .fault = Fault::io_error, .k = 1}, run_line, ""},
        // The first waits of the batch's and of its worker's.
        {"the first four",
         {.call = FileCall::wait, .fault = Fault::io_error, .k = 1, .until = 4},
         run_line,
         ""},
        {"interrupted",
         {.call = FileCall::wait, .fault = Fault::interrupted, .k = every_call},
         run_line,
         ""},
        {"always",
         {.call = FileCall::wait, .fault = Fault::io_error, .k = every_call},
         "'a': status 71: cannot learn how the run ended: " + std::string(std::strerror(EIO)) +
             "\n",
         "a\n"},
    };
    shim_state();  // shared with the children before the first fork
    for (const auto& c : cases) {
        ScratchDir dir;
        std::filesystem::create_directories(dir.file("a"));
        arm(c.plan);
        const ChildOutcome outcome = run_child(
            [] {
                batch::BatchRequest request;
                request.dirs = {"a"};
                request.jobs = 1;
                request.rest_file = "rest.txt";
                _exit(batch::run_batch(request));
            },
            {.directory = dir.path()});
        arm({});
        EXPECT_EQ(outcome.out, c.out + "total 1, succeeded 0, failed 1, not run 0\n") << c.name;
        EXPECT_EQ(read_file(dir.file("rest.txt")), c.rest) << c.name;
    }
}

// The run's own process empties its log; when it cannot, the run does not start and the batch
// tries once more to find the reason: the log is then empty, or keeps what it held and the line
// gives the reason.
TEST(BatchLog, ALogThatCannotBeEmptiedFailsTheRun) {
    const std::string reason = std::strerror(ENOSPC);
    const struct {
        const char* name;
        int k;
        std::string line;
        std::string log;
    } cases[] = {
        {"once", 1, "'a': status 73: cannot empty fluxcal.log\n", ""},
        {"always", every_call, "'a': status 73: cannot empty fluxcal.log: " + reason + "\n",
         "an older log\n"},
    };
    shim_state();  // shared with the children before the first fork
    for (const auto& c : cases) {
        ScratchDir dir;
        std::filesystem::create_directories(dir.file("a"));
        write_file(dir.file("a/fluxcal.log"), "an older log\n");
        arm({.call = FileCall::ftruncate, .fault = Fault::no_space, .k = c.k});
        const ChildOutcome outcome = batch_over(dir);
        arm({});
        EXPECT_EQ(outcome.out, c.line + "total 1, succeeded 0, failed 1, not run 0\n") << c.name;
        EXPECT_EQ(outcome.exit_status, 73) << c.name;
        EXPECT_EQ(read_file(dir.file("a/fluxcal.log")), c.log) << c.name;
        EXPECT_FALSE(file_exists(dir.file("a/fluxcal.in"))) << c.name;  // the run never began
    }
}

// In each worker, the count of its open descriptors each time a run's process is to be forked,
// in memory shared with the test.
class DescriptorCounts : public batch::RunHook {
  public:
    static constexpr std::size_t most = 16;
    struct Shared {
        std::size_t taken = 0;
        std::array<std::size_t, most> counts{};
    };

    DescriptorCounts() {
        void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) std::abort();
        shared_ = new (memory) Shared;
    }
    ~DescriptorCounts() override { munmap(shared_, sizeof(Shared)); }
    DescriptorCounts(const DescriptorCounts&) = delete;
    DescriptorCounts& operator=(const DescriptorCounts&) = delete;

    int before_run() const override {
        if (shared_->taken < most) shared_->counts[shared_->taken++] = open_descriptors();
        return -1;
    }
    void entering_run(int) const override {}
    void after_run(const std::string&, int, int) const override {}

    std::vector<std::size_t> counts() const {
        return {shared_->counts.begin(), shared_->counts.begin() + shared_->taken};
    }

  private:
    Shared* shared_;
};

// A worker holds as many descriptors at each run's fork as at the first: none is left by a log
// it refused (a symbolic link, a directory), by a refused fork, or by a run; nor does the batch
// keep any of its own.
TEST(BatchDescriptors, NoneIsLeftByARefusedLogOrFork) {
    ScratchDir dir;
    for (const char* name : {"a", "link", "dir", "b"})
        std::filesystem::create_directories(dir.file(name));
    std::filesystem::create_symlink("elsewhere", dir.file("link/fluxcal.log"));
    std::filesystem::create_directories(dir.file("dir/fluxcal.log"));
    const DescriptorCounts hook;
    shim_state();  // shared with the children before the first fork
    // Forks: the worker, a's run, then b's: three refused, and the fourth.
    arm({.call = FileCall::fork, .fault = Fault::no_memory, .k = 3, .until = 5});
    const ChildOutcome outcome = batch_over(dir, {"a", "link", "dir", "b"}, &hook);
    arm({});
    const std::string failed_run =
        ": status 2 at statement 29 (reading the response curve file name from fluxcal.in): End "
        "of file\n";
    EXPECT_EQ(outcome.out,
              "'a'" + failed_run +
                  "'link': status 73: fluxcal.log is a symbolic link, not a regular file\n"
                  "'dir': status 73: fluxcal.log is a directory, not a regular file\n"
                  "'b'" +
                  failed_run + "total 4, succeeded 0, failed 4, not run 0\n");
    EXPECT_EQ(outcome.err, "");
    const std::vector<std::size_t> counts = hook.counts();
    ASSERT_EQ(counts.size(), 5u);  // a's run, and b's four tries
    EXPECT_EQ(counts, std::vector<std::size_t>(5, counts[0]));
}

}  // namespace
}  // namespace fluxcal::testing
