// SPDX-License-Identifier: BSD-3-Clause
#include "batch/worker.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

#include "batch/log.h"
#include "batch/run_child.h"
#include "batch/run_report.h"
#include "files/system_calls.h"

namespace fluxcal::cli {

namespace {

class Worker {
  public:
    Worker(const WorkerSetup& setup, pid_t batch)
        : setup_(setup),
          dirs_(*setup.dirs),
          board_(*setup.board),
          requests_(setup.requests),
          batch_stat_(
              open(("/proc/" + std::to_string(batch) + "/stat").c_str(), O_RDONLY | O_CLOEXEC)) {}

    [[noreturn]] void run() {
        while (may_take_directory()) {
            const std::size_t index = board_.claim();
            if (index >= dirs_.size()) break;
            board_.hold(setup_.slot, index);
            run_directory(index);
            board_.hold(setup_.slot, RunBoard::none);
        }
        _exit(0);
    }

  private:
    // No run starts after a stop signal sent to the batch before the worker's last run ended,
    // even one the batch has not taken yet. Where the batch is seen asleep waiting for its events
    // none can be waiting for it: a signal would have woken it. Else the worker tells the batch
    // it is ready, and goes on only on its answer, which the batch gives after taking the
    // signals that came until then.
    bool may_take_directory() {
        if (board_.stopped()) return false;
        if (batch_waits_for_events()) return !board_.stopped();
        return send_ready(setup_.failures) && wait_for_go();
    }

    // True when the batch sleeps in its wait for events, by its state on its /proc stat line
    // ("pid (command) S ..."), read between two looks at the count of its waits: odd while it
    // waits, unchanged when the same wait went on throughout.
    bool batch_waits_for_events() {
        if (batch_stat_ < 0) return false;
        const std::size_t wait = board_.waits();
        if (wait % 2 == 0) return false;
        char line[256];
        const ssize_t count = pread(batch_stat_, line, sizeof line, 0);
        if (count <= 0) return false;
        const std::string_view text(line, static_cast<std::size_t>(count));
        const std::size_t command_end = text.rfind(')');
        if (command_end == std::string_view::npos || command_end + 2 >= text.size()) return false;
        return text[command_end + 2] == 'S' && board_.waits() == wait;
    }

    // A run that could start is waited for; one that could not fails with its reason, unless
    // the batch stopped while the worker waited to try again.
    void run_directory(std::size_t index) {
        for (int fork_failures = 0;;) {
            const Start start = start_run_in(index);
            if (start.pid > 0) return wait_for_run(index, start.pid, start.log);
            if (start.failure.status != 0) return fail(start.failure);
            if (start.fork_refused) {
                ++fork_failures;
                if (!board_.runs_going() && fork_failures >= start_tries) {
                    return fail(
                        {index, status_cannot_start, false,
                         std::string(": cannot start the run: ") + std::strerror(start.error)});
                }
            }
            if (!pause_ms(retry_pause_ms(start.fork_refused ? fork_failures : 0))) return;
        }
    }

    // A started run (pid and its log), a failure to report, or neither: the system was short of
    // processes, memory or descriptors for the moment (`error`).
    struct Start {
        pid_t pid = 0;
        int log = -1;
        RunFailure failure;
        int error = 0;
        bool fork_refused = false;
    };

    Start start_run_in(std::size_t index) {
        const std::string& dir = dirs_[index];
        Start start;
        if (dir.find('\0') != std::string::npos) {
            start.failure = {index, status_cannot_enter, false,
                             ": cannot enter the directory: its name holds a NUL byte"};
            return start;
        }
        const int directory = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory < 0) {
            if (!short_of_descriptors(start.error = errno)) {
                start.failure = {
                    index, status_cannot_enter, false,
                    std::string(": cannot enter the directory: ") + std::strerror(start.error)};
            }
            return start;
        }
        const RunLog log = open_run_log(directory);
        if (log.descriptor < 0) {
            close(directory);
            if (!short_of_descriptors(start.error = log.error))
                start.failure = {index, status_cannot_create, false, ": " + log.problem};
            return start;
        }
        const pid_t pid =
            start_child_run({directory, log.descriptor, setup_.null_input}, *setup_.inherited);
        start.error = errno;
        close(directory);
        if (pid > 0) {
            board_.run_started();
            start.pid = pid;
            start.log = log.descriptor;
            return start;
        }
        close(log.descriptor);
        start.fork_refused = start.error == EAGAIN || start.error == ENOMEM;
        if (!start.fork_refused) {
            start.failure = {index, status_cannot_start, false,
                             std::string(": cannot start the run: ") + std::strerror(start.error)};
        }
        return start;
    }

    // Out of descriptors while runs hold theirs: the end of one of them frees some.
    bool short_of_descriptors(int error_number) const {
        return (error_number == EMFILE || error_number == ENFILE) && board_.runs_going();
    }

    // Waits out the pause; false when the batch stopped meanwhile.
    bool pause_ms(int milliseconds) {
        pollfd watched{requests_, POLLIN, 0};
        if (poll(&watched, 1, milliseconds) > 0) take_requests(0);
        return !board_.stopped();
    }

    // The batch's answer to the worker's ready: true to go on, false when the batch stops.
    bool wait_for_go() {
        for (;;) {
            // The stop request may have come while the run went on.
            if (board_.stopped()) return false;
            pollfd watched{requests_, POLLIN, 0};
            if (requests_ < 0 || (poll(&watched, 1, -1) < 0 && errno != EINTR)) return false;
            const Requests requests = take_requests(0);
            if (requests.stop || board_.stopped()) return false;
            if (requests.go) return true;
        }
    }

    struct Requests {
        bool go = false;
        bool stop = false;
        bool passed_on = false;  // a signal was passed on to the run
    };

    // The batch's answers and requests: each signal is passed on to the run (a run's process id
    // stays its own until the worker has reaped it, so no other process is hit).
    Requests take_requests(pid_t run) {
        Requests taken;
        unsigned char bytes[64];
        const ssize_t count = read(requests_, bytes, sizeof bytes);
        if (count == 0) requests_ = -1;  // the batch is gone; the worker ends with it
        for (ssize_t i = 0; i < count; ++i) {
            if (bytes[i] == request_go) {
                taken.go = true;
            } else if (bytes[i] == request_stop) {
                taken.stop = true;
            } else if (run > 0) {
                kill(run, bytes[i]);
                taken.passed_on = true;
            }
        }
        return taken;
    }

    void wait_for_run(std::size_t index, pid_t pid, int log) {
        bool signalled = false;
        int status = 0;
        for (;;) {
            // The signal descriptor is read before each look, so that an end that comes after
            // the look leaves SIGCHLD waiting for the next poll.
            while (took_signal()) {
            }
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            pollfd watched[2] = {{setup_.signals, POLLIN, 0}, {requests_, POLLIN, 0}};
            if (poll(watched, 2, -1) > 0 && (watched[1].revents & (POLLIN | POLLHUP)) != 0)
                signalled = take_requests(pid).passed_on || signalled;
        }
        board_.run_ended();
        record_end(index, status, signalled, log);
        close(log);
    }

    // The worker's own SIGCHLD; the stop signals a terminal sends the whole process group are
    // the batch's to take, and are dropped here.
    bool took_signal() {
        signalfd_siginfo info[4];
        return read(setup_.signals, info, sizeof info) > 0;
    }

    void record_end(std::size_t index, int wait_status, bool signalled, int log) {
        if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0)
            return board_.mark_succeeded(index);
        if (WIFSIGNALED(wait_status)) {
            const int signal_number = WTERMSIG(wait_status);
            std::string text = ": " + killed_by_signal_text(signal_number);
            if (signalled) text += ", passed on by the batch; its files may be incomplete";
            return fail({index, signal_status_base + signal_number, signalled, text});
        }
        if (WEXITSTATUS(wait_status) == status_log_not_emptied)
            return fail({index, status_cannot_create, false, ": " + log_not_emptied_text(log)});
        fail({index, WEXITSTATUS(wait_status), false, failure_text(read_run_report(log))});
    }

    // A failure the batch cannot be told of is lost with the pipe: the batch is gone then.
    void fail(const RunFailure& failure) { (void)send_failure(setup_.failures, failure); }

    const WorkerSetup& setup_;
    const std::vector<std::string>& dirs_;
    RunBoard& board_;
    int requests_;
    int batch_stat_;  // the batch's /proc stat file, -1 where there is none
};

// In the worker: it ends with the batch, and keeps none of the batch's other descriptors.
[[noreturn]] void become_worker(const WorkerSetup& setup, pid_t batch) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != batch) _exit(status_cannot_start);
    for (const int descriptor : setup.others)
        close(descriptor);
    Worker(setup, batch).run();
}

}  // namespace

pid_t start_worker(const WorkerSetup& setup) {
    const pid_t batch = getpid();
    const pid_t pid = file_calls::fork_process();
    if (pid == 0) become_worker(setup, batch);
    return pid;
}

}  // namespace fluxcal::cli
