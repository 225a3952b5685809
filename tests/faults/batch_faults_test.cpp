// SPDX-License-Identifier: BSD-3-Clause
// The batch's own system calls through the fault shim: its lines are written whole whatever
// share of them each write takes; a fork or a pipe the system refuses for want of processes,
// memory or descriptors is tried again before the directory counts as failed; a worker that dies
// before it takes a directory is replaced; a wait that fails never loses a run; a log the run's
// process cannot empty fails the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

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
};

// A batch of one run, over the directory "a" in dir, in a child process.
ChildOutcome batch_over_a(const ScratchDir& dir) {
    return run_child(
        [] {
            batch::BatchRequest request;
            request.dirs = {"a"};
            request.jobs = 1;
            _exit(batch::run_batch(request));
        },
        {.directory = dir.path()});
}

// A batch of one directory whose run fails at once; only the forks meet the fault.
TEST(BatchFork, ARefusedForkIsTriedAgain) {
    const std::string reason = std::strerror(EAGAIN);
    const std::string run_line =
        "'a': status 2 at statement 29 (reading the response curve file name from fluxcal.in): "
        "End of file\n";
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
    };
    shim_state();  // shared with the children before the first fork
    for (const ForkCase& c : cases) {
        ScratchDir dir;
        std::filesystem::create_directories(dir.file("a"));
        arm(c.plan);
        const ChildOutcome outcome = batch_over_a(dir);
        EXPECT_EQ(shim_state().calls[static_cast<std::size_t>(FileCall::fork)], c.forks) << c.name;
        EXPECT_EQ(outcome.out, c.out) << c.name;
        EXPECT_EQ(outcome.exit_status, c.status) << c.name;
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
        const ChildOutcome outcome = batch_over_a(dir);
        arm({});
        EXPECT_EQ(outcome.out, c.line + "total 1, succeeded 0, failed 1, not run 0\n") << c.name;
        EXPECT_EQ(outcome.exit_status, 73) << c.name;
        EXPECT_EQ(read_file(dir.file("a/fluxcal.log")), c.log) << c.name;
        EXPECT_FALSE(file_exists(dir.file("a/fluxcal.in"))) << c.name;  // the run never began
    }
}

}  // namespace
}  // namespace fluxcal::testing
