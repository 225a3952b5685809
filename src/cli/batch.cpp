// SPDX-License-Identifier: BSD-3-Clause
#include "cli/batch.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cli/batch_log.h"
#include "cli/batch_signals.h"
#include "cli/dir_list.h"
#include "cli/output.h"
#include "cli/progress_line.h"
#include "cli/run_child.h"
#include "cli/run_report.h"

namespace fluxcal::cli {

namespace {

// Failures of the batch itself, with the sysexits convention's statuses.
constexpr int status_cannot_enter = 66;   // the directory cannot be opened
constexpr int status_cannot_start = 71;   // no child process, or no signal descriptor
constexpr int status_cannot_create = 73;  // fluxcal.log, or the list of the directories left
// A run ended by a signal, and a batch stopped by one, are shown as a shell shows them.
constexpr int signal_status_base = 128;

// A fork the system refuses for want of processes or memory is tried again after a pause that
// doubles each time; while no run is going, the directory fails after the last of these tries.
constexpr int fork_tries = 8;
constexpr std::int64_t first_pause_ns = 10'000'000;

// Gives every standard descriptor a file, so that no descriptor the batch opens is one of them.
void fill_standard_descriptors() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) < 0) open("/dev/null", O_RDWR);
    }
}

// What became of each directory of the list.
enum class Outcome { not_run, succeeded, failed, killed };

struct Running {
    std::size_t index;
    int log;                 // the log's descriptor, from which its report is read at the end
    bool signalled = false;  // the batch passed a stop signal on to it
};

// The batch's one event loop: it starts runs while there is room, and waits for the signal
// descriptor, which brings the ends of the runs (SIGCHLD) and the stop signals, or for the next
// redraw of the progress line or the next try of a refused fork. The first stop signal starts
// no further run and lets the runs going on finish; each further one is passed on to them.
class Coordinator {
  public:
    Coordinator(const std::vector<std::string>& dirs, unsigned jobs, SignalSource& signals)
        : dirs_(dirs),
          jobs_(std::max(jobs, 1u)),
          signals_(signals),
          outcomes_(dirs.size(), Outcome::not_run),
          progress_(dirs.size()) {}

    void run() {
        null_input_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
        for (;;) {
            take_signals();
            start_runs();
            if (running_.empty() && (stop_signal_ != 0 || next_ == dirs_.size())) break;
            wait_for_events();
            progress_.show(succeeded_ + failed_, failed_);
        }
        if (null_input_ >= 0) close(null_input_);
        progress_.clear();
    }

    // The lines of the directories left, the summary, and the batch's status.
    int finish() {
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
        const std::size_t not_run = dirs_.size() - succeeded_ - failed_;
        std::string line = "total " + std::to_string(dirs_.size()) + ", succeeded " +
                           std::to_string(succeeded_) + ", failed " + std::to_string(failed_) +
                           ", not run " + std::to_string(not_run);
        if (stop_signal_ != 0) line += ", interrupted by " + signal_name(stop_signal_);
        return line + "\n";
    }

    void take_signals() {
        for (int signal_number; (signal_number = signals_.take()) != 0;) {
            if (signal_number == SIGCHLD) {
                reap_children();
            } else if (stop_signal_ == 0) {
                stop_signal_ = signal_number;
            } else {
                pass_on(signal_number);
            }
        }
    }

    // A run's process id stays its own until the batch has reaped it, so no other process is hit.
    void pass_on(int signal_number) {
        for (auto& [pid, run] : running_) {
            run.signalled = true;
            kill(pid, signal_number);
        }
    }

    void start_runs() {
        while (stop_signal_ == 0 && running_.size() < jobs_ && next_ < dirs_.size() &&
               (retry_at_ns_ == 0 || monotonic_nanoseconds() >= retry_at_ns_)) {
            if (!start_run_in(next_)) break;
            ++next_;
        }
    }

    // False when the run is to be tried again later: the system refused a process or a
    // descriptor for the moment.
    bool start_run_in(std::size_t index) {
        const std::string& dir = dirs_[index];
        if (dir.find('\0') != std::string::npos) {
            record_failure(index, status_cannot_enter,
                           ": cannot enter the directory: its name holds a NUL byte");
            return true;
        }
        const int directory = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory < 0) {
            if (short_of_descriptors(errno)) return false;
            record_failure(index, status_cannot_enter,
                           std::string(": cannot enter the directory: ") + std::strerror(errno));
            return true;
        }
        const RunLog log = open_run_log(directory);
        if (log.descriptor < 0) {
            close(directory);
            if (short_of_descriptors(log.error)) return false;
            record_failure(index, status_cannot_create, ": " + log.problem);
            return true;
        }
        const pid_t pid =
            start_child_run({directory, log.descriptor, null_input_}, signals_.inherited());
        const int error_number = errno;
        close(directory);
        if (pid > 0) {
            running_.emplace(pid, Running{index, log.descriptor});
            retry_at_ns_ = 0;
            fork_failures_ = 0;
            return true;
        }
        close(log.descriptor);
        if ((error_number == EAGAIN || error_number == ENOMEM) &&
            (!running_.empty() || ++fork_failures_ < fork_tries)) {
            const int doublings = std::min(fork_failures_, fork_tries);
            retry_at_ns_ = monotonic_nanoseconds() + (first_pause_ns << doublings);
            return false;
        }
        retry_at_ns_ = 0;
        fork_failures_ = 0;
        record_failure(index, status_cannot_start,
                       std::string(": cannot start the run: ") + std::strerror(error_number));
        return true;
    }

    // Out of descriptors while runs hold theirs: the next end of a run frees some.
    bool short_of_descriptors(int error_number) const {
        return (error_number == EMFILE || error_number == ENFILE) && !running_.empty();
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
        pollfd watched{signals_.descriptor(), POLLIN, 0};
        (void)poll(&watched, 1, timeout_ms);
    }

    void reap_children() {
        int status = 0;
        pid_t pid;
        while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
            const auto child = running_.find(pid);
            if (child == running_.end()) continue;  // a child the batch was started with
            const Running run = child->second;
            running_.erase(child);
            record_end(run, status);
            close(run.log);
            retry_at_ns_ = 0;  // room for a refused fork
        }
    }

    void record_end(const Running& run, int wait_status) {
        if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) {
            outcomes_[run.index] = Outcome::succeeded;
            ++succeeded_;
            return;
        }
        if (WIFSIGNALED(wait_status)) {
            const int signal_number = WTERMSIG(wait_status);
            std::string text = ": " + killed_by_signal_text(signal_number);
            if (run.signalled) text += ", passed on by the batch; its files may be incomplete";
            record_failure(run.index, signal_status_base + signal_number, text);
            if (run.signalled) outcomes_[run.index] = Outcome::killed;
            return;
        }
        if (WEXITSTATUS(wait_status) == status_log_not_emptied) {
            return record_failure(run.index, status_log_not_emptied,
                                  ": " + log_not_emptied_text(run.log));
        }
        record_failure(run.index, WEXITSTATUS(wait_status), failure_text(read_run_report(run.log)));
    }

    // One write for the line, "'dir': status N" and the text.
    void record_failure(std::size_t index, int status, const std::string& text) {
        progress_.clear();
        out_.write(quoted(dirs_[index]) + ": status " + std::to_string(status) + text + "\n");
        outcomes_[index] = Outcome::failed;
        worst_status_ = std::max(worst_status_, status);
        ++failed_;
    }

    const std::vector<std::string>& dirs_;
    const unsigned jobs_;
    SignalSource& signals_;
    std::vector<Outcome> outcomes_;
    ProgressLine progress_;
    ReportOutput out_;
    std::unordered_map<pid_t, Running> running_;
    std::size_t next_ = 0;
    std::size_t succeeded_ = 0;
    std::size_t failed_ = 0;
    int worst_status_ = 0;
    int stop_signal_ = 0;
    int null_input_ = -1;
    int fork_failures_ = 0;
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
                            signals);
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

}  // namespace fluxcal::cli
