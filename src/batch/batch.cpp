// SPDX-License-Identifier: BSD-3-Clause
#include "batch/batch.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "batch/board.h"
#include "batch/dir_list.h"
#include "batch/progress_line.h"
#include "batch/run_report.h"
#include "batch/signals.h"
#include "batch/worker.h"
#include "files/report_output.h"
#include "files/usage_error.h"

namespace fluxcal::batch {

namespace {

// Workers killed from outside are replaced, but not without end.
constexpr std::size_t replacements_per_worker = 4;

// Gives every standard descriptor a file, so that no descriptor the batch opens is one of them.
void fill_standard_descriptors() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) < 0) open("/dev/null", O_RDWR);
    }
}

// What became of each directory of the list.
enum class Outcome { not_run, succeeded, failed, killed };

// A worker as the batch sees it: gone once it has been reaped and its pipe is spent.
struct WorkerProcess {
    pid_t pid = 0;  // 0 once reaped
    int wait_status = 0;
    int failures = -1;   // the read end of its pipe of notes, -1 at its end
    int requests = -1;   // the write end of its requests
    bool ready = false;  // it waits for the batch's answer before it takes a directory
    NoteReader reader;
    bool gone() const { return pid == 0 && failures < 0; }
};

// The batch's one event loop. The runs are started by workers, which take the directories from
// the board; the batch makes the workers, writes the line of each failed run they tell it of,
// and waits for the signal descriptor (the ends of the workers, the stop signals), for the
// workers' pipes, or for the next redraw of the progress line or the next try of a refused
// fork. The first stop signal starts no further run and lets the runs going on finish; each
// further one is passed on to them.
class Coordinator {
  public:
    Coordinator(const std::vector<std::string>& dirs, unsigned jobs, SignalSource& signals,
                const RunHook* run_hook)
        : dirs_(dirs),
          run_hook_(run_hook),
          jobs_(std::min<std::size_t>(std::max(jobs, 1u), std::max<std::size_t>(dirs.size(), 1))),
          signals_(signals),
          board_(dirs.size(), jobs_ * (1 + replacements_per_worker)),
          outcomes_(dirs.size(), Outcome::not_run),
          progress_(dirs.size()) {}

    // False when the system gave no memory for the board.
    bool ready() const { return board_.ready(); }

    void run() {
        null_input_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
        for (;;) {
            take_signals();
            answer_ready_workers();
            start_workers();
            if (live_workers() == 0 && (stop_signal_ != 0 || board_.unclaimed() == 0)) break;
            wait_for_events();
            progress_.show(board_.succeeded_count() + failed_, failed_);
        }
        if (null_input_ >= 0) close(null_input_);
        progress_.clear();
    }

    // The lines of the directories left, the summary, and the batch's status.
    int finish() {
        for (std::size_t index = 0; index < dirs_.size(); ++index) {
            if (board_.succeeded(index)) outcomes_[index] = Outcome::succeeded;
        }
        if (stop_signal_ != 0) {
            for (std::size_t index = 0; index < dirs_.size(); ++index) {
                if (outcomes_[index] == Outcome::not_run)
                    out_.write(quoted(dirs_[index]) + ": not run\n");
            }
        }
        out_.write(summary_line());
        return stop_signal_ != 0 ? signal_status_base + stop_signal_ : worst_status_;
    }

    const std::vector<Outcome>& outcomes() const { return outcomes_; }
    ReportOutput& output() { return out_; }

  private:
    std::string summary_line() const {
        const std::size_t succeeded = board_.succeeded_count();
        const std::size_t not_run = dirs_.size() - succeeded - failed_;
        std::string line = "total " + std::to_string(dirs_.size()) + ", succeeded " +
                           std::to_string(succeeded) + ", failed " + std::to_string(failed_) +
                           ", not run " + std::to_string(not_run);
        if (stop_signal_ != 0) line += ", interrupted by " + signal_name(stop_signal_);
        return line + "\n";
    }

    void take_signals() {
        for (int signal_number; (signal_number = signals_.take()) != 0;) {
            if (signal_number == SIGCHLD) {
                reap_workers();
            } else if (stop_signal_ == 0) {
                stop_signal_ = signal_number;
                board_.stop();
                request_of_workers(request_stop);  // the workers waiting for an answer stop
            } else {
                request_of_workers(static_cast<unsigned char>(signal_number));
            }
        }
    }

    // The workers' readies read since the signals were last taken are answered after them.
    void answer_ready_workers() {
        for (WorkerProcess& worker : workers_) {
            if (!worker.ready) continue;
            worker.ready = false;
            // A stopped batch has asked every worker to stop already.
            if (stop_signal_ == 0 && worker.requests >= 0)
                (void)write(worker.requests, &request_go, 1);
        }
    }

    void request_of_workers(unsigned char request) {
        for (WorkerProcess& worker : workers_) {
            if (worker.requests >= 0) (void)write(worker.requests, &request, 1);
        }
    }

    std::size_t live_workers() const {
        return static_cast<std::size_t>(std::count_if(
            workers_.begin(), workers_.end(), [](const WorkerProcess& w) { return !w.gone(); }));
    }

    // Workers while there is work for more, each on a place of its own on the board: as many as
    // the jobs (never more than the directories), and one in place of each killed.
    void start_workers() {
        while (stop_signal_ == 0 && live_workers() < jobs_ && board_.unclaimed() != 0 &&
               workers_.size() < jobs_ * (1 + replacements_per_worker) &&
               (retry_at_ns_ == 0 || monotonic_nanoseconds() >= retry_at_ns_)) {
            if (!start_worker_process()) break;
        }
        if (live_workers() == 0 && board_.unclaimed() != 0 && stop_signal_ == 0 &&
            (workers_.size() >= jobs_ * (1 + replacements_per_worker) ||
             fork_failures_ >= start_tries)) {
            fail_unclaimed();
        }
    }

    // False when the worker is to be tried again later.
    bool start_worker_process() {
        int failures[2];
        int requests[2];
        if (pipe2(failures, O_CLOEXEC) != 0) return refused(errno);
        if (pipe2(requests, O_CLOEXEC) != 0) {
            const int error_number = errno;
            close(failures[0]);
            close(failures[1]);
            return refused(error_number);
        }
        WorkerSetup setup{.dirs = &dirs_,
                          .board = &board_,
                          .slot = workers_.size(),
                          .failures = failures[1],
                          .requests = requests[0],
                          .signals = signals_.descriptor(),
                          .null_input = null_input_,
                          .inherited = &signals_.inherited(),
                          .run_hook = run_hook_,
                          .others = {failures[0], requests[1]}};
        for (const WorkerProcess& worker : workers_) {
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
        WorkerProcess worker;
        worker.pid = pid;
        worker.failures = failures[0];
        worker.requests = requests[1];
        workers_.push_back(std::move(worker));
        retry_at_ns_ = 0;
        fork_failures_ = 0;
        return true;
    }

    // A worker the system would not make: with workers going the batch goes on with those, and
    // tries again later; with none, after a pause, until the last try.
    bool refused(int error_number) {
        last_error_ = error_number;
        if (error_number != EAGAIN && error_number != ENOMEM && error_number != EMFILE &&
            error_number != ENFILE) {
            fork_failures_ = start_tries;
            return false;
        }
        if (live_workers() == 0) ++fork_failures_;
        retry_at_ns_ = monotonic_nanoseconds() +
                       std::int64_t{retry_pause_ms(std::max(fork_failures_, 1))} * 1'000'000;
        return false;
    }

    // No worker is left to take the directories not yet taken, and none can be made.
    void fail_unclaimed() {
        const std::string text =
            std::string(": cannot start the run: ") + std::strerror(last_error_);
        for (std::size_t index = board_.claim(); index < dirs_.size(); index = board_.claim())
            record_failure({index, status_cannot_start, false, text});
    }

    void wait_for_events() {
        int timeout_ms = -1;
        if (progress_.enabled())
            timeout_ms = static_cast<int>(ProgressLine::redraw_interval_ns / 1'000'000);
        if (retry_at_ns_ != 0) {
            const std::int64_t left = retry_at_ns_ - monotonic_nanoseconds();
            const int retry_ms = static_cast<int>(std::max<std::int64_t>(left, 0) / 1'000'000 + 1);
            timeout_ms = timeout_ms < 0 ? retry_ms : std::min(timeout_ms, retry_ms);
        }
        std::vector<pollfd> watched{{signals_.descriptor(), POLLIN, 0}};
        std::vector<WorkerProcess*> reading;
        for (WorkerProcess& worker : workers_) {
            if (worker.failures < 0) continue;
            watched.push_back({worker.failures, POLLIN, 0});
            reading.push_back(&worker);
        }
        board_.wait_begins();
        const int ready = poll(watched.data(), watched.size(), timeout_ms);
        board_.wait_ends();
        if (ready <= 0) return;
        for (std::size_t i = 0; i < reading.size(); ++i) {
            if (watched[i + 1].revents != 0) read_notes(*reading[i]);
        }
    }

    void read_notes(WorkerProcess& worker) {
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
                    record_failure(failure);
                }
            }
            return;
        }
        close(worker.failures);
        worker.failures = -1;
        if (worker.pid == 0) account_for_end(worker);
    }

    void reap_workers() {
        int status = 0;
        pid_t pid;
        while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
            for (WorkerProcess& worker : workers_) {
                if (worker.pid != pid) continue;  // else a child the batch was started with
                worker.pid = 0;
                worker.wait_status = status;
                if (worker.requests >= 0) close(worker.requests);
                worker.requests = -1;
                if (worker.failures < 0) account_for_end(worker);
            }
        }
    }

    // A worker that did not end of itself (killed from outside): the run it held, of which it
    // told nothing, ended with it.
    void account_for_end(const WorkerProcess& worker) {
        if (WIFEXITED(worker.wait_status) && WEXITSTATUS(worker.wait_status) == 0) return;
        const std::size_t slot = static_cast<std::size_t>(&worker - workers_.data());
        const std::size_t index = board_.held(slot);
        if (index == RunBoard::none || board_.succeeded(index) ||
            outcomes_[index] != Outcome::not_run) {
            return;
        }
        const int signal_number =
            WIFSIGNALED(worker.wait_status) ? WTERMSIG(worker.wait_status) : SIGKILL;
        record_failure({index, signal_status_base + signal_number, false,
                        ": " + killed_by_signal_text(signal_number) +
                            " with the batch's process that started it; its files may be "
                            "incomplete"});
    }

    // One write for the line, "'dir': status N" and the text.
    void record_failure(const RunFailure& failure) {
        progress_.clear();
        out_.write(quoted(dirs_[failure.index]) + ": status " + std::to_string(failure.status) +
                   failure.text + "\n");
        outcomes_[failure.index] = failure.killed ? Outcome::killed : Outcome::failed;
        worst_status_ = std::max(worst_status_, failure.status);
        ++failed_;
    }

    const std::vector<std::string>& dirs_;
    const RunHook* run_hook_;
    const std::size_t jobs_;
    SignalSource& signals_;
    RunBoard board_;
    std::vector<Outcome> outcomes_;
    ProgressLine progress_;
    ReportOutput out_;
    std::vector<WorkerProcess> workers_;
    std::size_t failed_ = 0;
    int worst_status_ = 0;
    int stop_signal_ = 0;
    int null_input_ = -1;
    int fork_failures_ = 0;
    int last_error_ = 0;
    std::int64_t retry_at_ns_ = 0;
};

// The directories left, one per line as --dirs-from reads them, so that a batch given the file
// does what this one left: those not run and those whose runs the batch's signal killed.
class RestList {
  public:
    // Made before any run starts, so that a batch whose list could not be kept runs nothing.
    bool create(const std::string& path) {
        path_ = path;
        descriptor_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (descriptor_ < 0) complain("cannot create", std::strerror(errno));
        return descriptor_ >= 0;
    }

    // 0, or the status of a list that does not hold every directory left.
    int write(const std::vector<std::string>& dirs, const std::vector<Outcome>& outcomes) {
        std::string text;
        int status = 0;
        for (std::size_t index = 0; index < dirs.size(); ++index) {
            if (outcomes[index] != Outcome::not_run && outcomes[index] != Outcome::killed) continue;
            if (dirs[index].find('\n') != std::string::npos) {
                // A line feed would make two lines of one name: the list cannot hold it.
                write_text(2, "fluxcal: " + quoted(dirs[index]) + " is left out of " +
                                  quoted(path_) + ": its name holds a line feed\n");
                status = status_cannot_create;
                continue;
            }
            text += dirs[index] + "\n";
        }
        if (!write_text(descriptor_, text) || close(descriptor_) != 0) {
            complain("cannot write", std::strerror(errno));
            status = status_cannot_create;
        }
        return status;
    }

  private:
    void complain(const char* what, const char* reason) const {
        write_text(2, std::string("fluxcal: ") + what + " the list of the directories left " +
                          quoted(path_) + ": " + reason + "\n");
    }

    std::string path_;
    int descriptor_ = -1;
};

}  // namespace

int run_batch(const BatchRequest& request) {
    fill_standard_descriptors();
    SignalSource signals;
    if (signals.descriptor() < 0) {
        write_text(2, std::string("fluxcal: cannot wait for the batch's signals: ") +
                          std::strerror(errno) + "\n");
        return status_cannot_start;
    }
    const DirList list = gather_directories(request, &signals);
    if (!list.usage_error.empty()) return report_usage_error(list.usage_error);
    if (list.interrupted_by != 0) {
        write_text(2, "fluxcal: interrupted by " + signal_name(list.interrupted_by) +
                          " while reading the list of directories; nothing was run\n");
        return signal_status_base + list.interrupted_by;
    }
    RestList rest;
    if (request.rest_file && !rest.create(*request.rest_file)) return status_cannot_create;
    Coordinator coordinator(list.dirs, request.jobs != 0 ? request.jobs : available_processors(),
                            signals, request.run_hook);
    if (!coordinator.ready()) {
        write_text(2, std::string("fluxcal: cannot share the batch's board with its workers: ") +
                          std::strerror(errno) + "\n");
        return status_cannot_start;
    }
    coordinator.run();
    int status = coordinator.finish();
    if (request.rest_file) status = std::max(status, rest.write(list.dirs, coordinator.outcomes()));
    return coordinator.output().final_status(status);
}

unsigned available_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace fluxcal::batch
