// SPDX-License-Identifier: BSD-3-Clause
#include "batch/worker.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include "batch/messages.h"
#include "batch/requests.h"
#include "batch/run_launch.h"
#include "batch/run_outcome.h"
#include "batch/run_wait.h"
#include "files/system_calls.h"

namespace fluxcal::batch {

namespace {

// No run starts after a stop signal sent to the batch before the worker's last run ended, even
// one the batch has not taken yet: the worker tells the batch it is ready, and goes on only on
// its answer, which the batch gives after taking the signals that came until then (and, while
// its lines wait for their reader, not before the reader has caught up).
bool batch_says_go(const RunBoard& board, const WorkerSetup& setup) {
    for (;;) {
        // The stop may have come while the run went on.
        if (board.stopped()) return false;
        const Requests requests = wait_for_requests(setup.requests, -1);
        if (requests.stop || requests.batch_gone || board.stopped()) return false;
        if (requests.go) return true;
    }
}

class Worker {
  public:
    explicit Worker(const WorkerSetup& setup) : setup_(setup), board_(*setup.board) {}

    [[noreturn]] void run() {
        while (may_take_directory()) {
            const std::size_t index = board_.claim();
            if (index >= setup_.dirs->size()) break;
            board_.hold(setup_.slot, index);
            run_directory(index);
            board_.hold(setup_.slot, RunBoard::none);
        }
        _exit(0);
    }

  private:
    bool may_take_directory() const {
        return !board_.stopped() && send_ready(setup_.failures) && batch_says_go(board_, setup_);
    }

    // A run that could start is waited for; one that could not fails with its reason, unless
    // the batch stopped while the worker waited to try again.
    void run_directory(std::size_t index) {
        for (int fork_failures = 0;;) {
            const LaunchSetup launch_setup{setup_.null_input, setup_.inherited, setup_.run_hook,
                                           board_.runs_going()};
            const Launch launch = launch_run(index, (*setup_.dirs)[index], launch_setup);
            if (launch.pid > 0) return finish_run(index, launch);
            if (launch.failure.status != 0) return fail(launch.failure);
            if (launch.fork_refused && ++fork_failures >= start_tries && !board_.runs_going())
                return fail(cannot_start(index, launch.error));
            wait_for_requests(setup_.requests,
                              retry_pause_ms(launch.fork_refused ? fork_failures : 0));
            if (board_.stopped()) return;
        }
    }

    void finish_run(std::size_t index, const Launch& launch) {
        board_.run_started();
        const RunEnd end = wait_for_run(launch.pid, setup_.signals, setup_.requests);
        board_.run_ended();
        const auto failure = failure_of(index, end, launch.log);
        tell_hook(index, failure ? failure->status : 0, launch.kept);
        close(launch.log);
        if (failure) return fail(*failure);
        board_.mark(index, Outcome::succeeded);
    }

    void tell_hook(std::size_t index, int status, int kept) const {
        if (setup_.run_hook != nullptr)
            setup_.run_hook->after_run(std::string((*setup_.dirs)[index]), status, kept);
        if (kept >= 0) close(kept);
    }

    // A failure the batch cannot be told of is lost with the pipe: the batch is gone then.
    void fail(const RunFailure& failure) { (void)send_failure(setup_.failures, failure); }

    const WorkerSetup& setup_;
    RunBoard& board_;
};

// In the worker: it ends with the batch, and keeps none of the batch's other descriptors.
[[noreturn]] void become_worker(const WorkerSetup& setup, pid_t batch) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != batch) _exit(status_cannot_start);
    for (const int descriptor : setup.others)
        close(descriptor);
    Worker(setup).run();
}

}  // namespace

pid_t start_worker(const WorkerSetup& setup) {
    const pid_t batch = getpid();
    const pid_t pid = file_calls::fork_process();
    if (pid == 0) become_worker(setup, batch);
    return pid;
}

}  // namespace fluxcal::batch
