// SPDX-License-Identifier: BSD-3-Clause
#include "batch/worker_pool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "batch/progress_line.h"
#include "batch/requests.h"
#include "batch/run_report.h"
#include "batch/worker.h"
#include "files/system_calls.h"

namespace fluxcal::batch {

namespace {

// Workers killed from outside are replaced, but not without end.
constexpr std::size_t replacements_per_worker = 4;

// How long the batch waits before it asks again after a worker whose pipe has ended.
constexpr int reap_again_ms = 10;

bool passing_shortage(int error_number) {
    return error_number == EAGAIN || error_number == ENOMEM || error_number == EMFILE ||
           error_number == ENFILE;
}

}  // namespace

// A worker as the batch sees it: gone once it has been reaped and its pipe is spent.
struct WorkerPool::Worker {
    pid_t pid = 0;  // 0 once reaped
    int wait_status = 0;
    int lost_error = 0;  // why its status could not be had, or 0
    int failed_waits = 0;
    int failures = -1;   // the read end of its pipe of notes, -1 at its end
    int requests = -1;   // the write end of its requests
    bool ready = false;  // it waits for the batch's answer before it takes a directory
    MessageReader reader;
    bool gone() const { return pid == 0 && failures < 0; }
};

// "was killed by signal 9 (SIGKILL)", "ended with status 71", or why the end is unknown.
std::string WorkerPool::end_text(const Worker& worker) {
    if (worker.lost_error != 0)
        return std::string("ended unseen: ") + std::strerror(worker.lost_error);
    if (WIFSIGNALED(worker.wait_status))
        return "was " + killed_by_signal_text(WTERMSIG(worker.wait_status));
    return "ended with status " + std::to_string(WEXITSTATUS(worker.wait_status));
}

WorkerPool::WorkerPool(const PoolSetup& setup, BatchReport& report)
    : setup_(setup), report_(report) {
    workers_.reserve(most_workers());
}

WorkerPool::~WorkerPool() {
    for (Worker& worker : workers_) {
        if (worker.failures >= 0) close(worker.failures);
        if (worker.requests >= 0) close(worker.requests);
    }
}

std::size_t worker_slots(std::size_t jobs) {
    return jobs * (1 + replacements_per_worker);
}

std::size_t WorkerPool::most_workers() const {
    return worker_slots(setup_.jobs);
}

std::size_t WorkerPool::live() const {
    return static_cast<std::size_t>(
        std::count_if(workers_.begin(), workers_.end(), [](const Worker& w) { return !w.gone(); }));
}

void WorkerPool::request_all(unsigned char request) {
    for (Worker& worker : workers_) {
        if (worker.requests >= 0) send_request(worker.requests, request);
    }
}

void WorkerPool::answer_ready_workers() {
    for (Worker& worker : workers_) {
        if (!worker.ready) continue;
        worker.ready = false;
        // A stopped batch has asked every worker to stop already.
        if (!setup_.board->stopped() && worker.requests >= 0)
            send_request(worker.requests, request_go);
    }
}

void WorkerPool::start_workers() {
    RunBoard& board = *setup_.board;
    while (!board.stopped() && live() < setup_.jobs && board.unclaimed() != 0 &&
           workers_.size() < most_workers() &&
           (retry_at_ns_ == 0 || monotonic_nanoseconds() >= retry_at_ns_)) {
        if (!start_worker_process()) break;
    }
    if (live() == 0 && board.unclaimed() != 0 && !board.stopped() &&
        (workers_.size() >= most_workers() || start_refusals_ >= start_tries)) {
        fail_unclaimed();
    }
}

// False when the worker is to be tried again later.
bool WorkerPool::start_worker_process() {
    int failures[2];
    int requests[2];
    if (file_calls::make_pipe(failures, O_CLOEXEC) != 0) return refused(errno);
    if (file_calls::make_pipe(requests, O_CLOEXEC) != 0) {
        const int error_number = errno;
        close(failures[0]);
        close(failures[1]);
        return refused(error_number);
    }
    WorkerSetup setup{.dirs = setup_.dirs,
                      .board = setup_.board,
                      .slot = workers_.size(),
                      .failures = failures[1],
                      .requests = requests[0],
                      .signals = setup_.signals->descriptor(),
                      .null_input = setup_.null_input,
                      .inherited = &setup_.signals->inherited(),
                      .run_hook = setup_.run_hook,
                      .others = setup_.closed_in_workers};
    setup.others.insert(setup.others.end(), {failures[0], requests[1]});
    for (const Worker& worker : workers_) {
        if (worker.failures >= 0) setup.others.push_back(worker.failures);
        if (worker.requests >= 0) setup.others.push_back(worker.requests);
    }
    const pid_t pid = start_worker(setup);
    const int error_number = errno;
    close(failures[1]);
    close(requests[0]);
    if (pid <= 0) {
        close(failures[0]);
        close(requests[1]);
        return refused(error_number);
    }
    fcntl(failures[0], F_SETFL, O_NONBLOCK);
    fcntl(requests[1], F_SETFL, O_NONBLOCK);
    workers_.push_back({.pid = pid,
                        .failures = failures[0],
                        .requests = requests[1],
                        .reader = MessageReader(setup_.dirs->size())});
    retry_at_ns_ = 0;
    start_refusals_ = 0;
    return true;
}

// A worker the system would not make: with workers going the batch goes on with those, and
// tries again later; with none, after a pause, until the last try.
bool WorkerPool::refused(int error_number) {
    why_none_started_ = std::strerror(error_number);
    if (!passing_shortage(error_number)) {
        start_refusals_ = start_tries;
        return false;
    }
    if (live() == 0) ++start_refusals_;
    retry_at_ns_ = monotonic_nanoseconds() +
                   std::int64_t{retry_pause_ms(std::max(start_refusals_, 1))} * 1'000'000;
    return false;
}

// No worker is left to take the directories not yet taken, and none can be made.
void WorkerPool::fail_unclaimed() {
    const std::string text = ": cannot start the run: " + why_none_started_;
    for (std::size_t index = setup_.board->stop(); index < setup_.dirs->size(); ++index)
        report_.run_failed({index, status_cannot_start, false, text});
}

void WorkerPool::watch(std::vector<pollfd>& watched) const {
    for (const Worker& worker : workers_) {
        if (worker.failures >= 0) watched.push_back({worker.failures, POLLIN, 0});
    }
}

void WorkerPool::read_pipes(const std::vector<pollfd>& watched, std::size_t first) {
    std::size_t at = first;
    for (Worker& worker : workers_) {
        if (worker.failures < 0) continue;
        if (at < watched.size() && watched[at].fd == worker.failures && watched[at].revents != 0)
            read_messages(worker);
        ++at;
    }
}

void WorkerPool::read_messages(Worker& worker) {
    char bytes[16384];
    const ssize_t count = read(worker.failures, bytes, sizeof bytes);
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (count > 0) {
        worker.reader.add({bytes, static_cast<std::size_t>(count)});
        Note note;
        for (RunFailure failure; worker.reader.next(note, failure);) {
            if (note == Note::ready) {
                worker.ready = true;
            } else {
                report_.run_failed(failure);
            }
        }
        if (!worker.reader.broken()) return;
    }
    // The pipe's end (the worker has ended), or bytes that are no message: nothing more is read.
    close(worker.failures);
    worker.failures = -1;
    if (worker.pid == 0) account_for_end(worker);
}

void WorkerPool::reap(bool ended_only) {
    for (Worker& worker : workers_) {
        if (worker.pid == 0 || (ended_only && worker.failures >= 0)) continue;
        int status = 0;
        const pid_t found = file_calls::wait_child(worker.pid, &status, WNOHANG);
        if (found == worker.pid) {
            reaped(worker, status, 0);
        } else if (found < 0 && gives_up_waiting(worker, errno)) {
            reaped(worker, 0, errno);  // its status is lost: the system will not give it
        }
    }
}

// A worker the system says is no child of the batch's is lost at once; one whose waits keep
// failing, once its pipe has ended (it is ending), after the batch's tries.
bool WorkerPool::gives_up_waiting(Worker& worker, int error_number) {
    if (error_number == EINTR) return false;
    if (error_number == ECHILD) return true;
    return worker.failures < 0 && ++worker.failed_waits >= start_tries;
}

void WorkerPool::reaped(Worker& worker, int wait_status, int error_number) {
    worker.pid = 0;
    worker.wait_status = wait_status;
    worker.lost_error = error_number;
    if (worker.requests >= 0) close(worker.requests);
    worker.requests = -1;
    if (worker.failures < 0) account_for_end(worker);
}

int WorkerPool::timeout_ms() const {
    int timeout = -1;
    if (retry_at_ns_ != 0) {
        const std::int64_t left = retry_at_ns_ - monotonic_nanoseconds();
        timeout = static_cast<int>(std::max<std::int64_t>(left, 0) / 1'000'000 + 1);
    }
    // A worker whose pipe has ended has ended, or is about to: its SIGCHLD may never come when
    // a wait failed, so the batch asks again for its status.
    const bool unreaped = std::any_of(workers_.begin(), workers_.end(),
                                      [](const Worker& w) { return w.pid != 0 && w.failures < 0; });
    if (unreaped) timeout = timeout < 0 ? reap_again_ms : std::min(timeout, reap_again_ms);
    return timeout;
}

// A worker that did not end of itself (killed from outside): the run it held, of which it told
// nothing, ended with it, and belongs to the directories left.
void WorkerPool::account_for_end(const Worker& worker) {
    if (worker.lost_error == 0 && WIFEXITED(worker.wait_status) &&
        WEXITSTATUS(worker.wait_status) == 0) {
        return;
    }
    why_none_started_ = "the batch's process that was to start it " + end_text(worker);
    const std::size_t slot = static_cast<std::size_t>(&worker - workers_.data());
    const std::size_t index = setup_.board->held(slot);
    if (index == RunBoard::none || setup_.board->outcome(index) != Outcome::not_run) return;
    if (worker.lost_error != 0) {
        return report_.run_failed({index, status_cannot_start, true,
                                   ": cannot learn how the run ended: " + end_text(worker)});
    }
    const int signal_number =
        WIFSIGNALED(worker.wait_status) ? WTERMSIG(worker.wait_status) : SIGKILL;
    report_.run_failed({index, signal_status_base + signal_number, true,
                        ": " + killed_by_signal_text(signal_number) +
                            " with the batch's process that started it; its files may be "
                            "incomplete"});
}

}  // namespace fluxcal::batch
