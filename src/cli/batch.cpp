#include "cli/batch.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "cli/output.h"
#include "cli/progress_line.h"
#include "cli/run_child.h"
#include "cli/run_report.h"

namespace fluxcal::cli {

namespace {

// Failures of the batch itself to start a run, with the sysexits convention's statuses.
constexpr int status_cannot_enter = 66;       // the directory cannot be opened
constexpr int status_cannot_start = 71;       // no child process
constexpr int status_cannot_create_log = 73;  // fluxcal.log cannot be created
// A run ended by a signal is shown as a shell shows it.
constexpr int signal_status_base = 128;

// Gives every standard descriptor a file, so that no descriptor the batch opens is one of them.
void fill_standard_descriptors() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) < 0) open("/dev/null", O_RDWR);
    }
}

class Batch {
  public:
    Batch(const std::vector<std::string>& dirs, unsigned jobs)
        : dirs_(dirs), jobs_(jobs), progress_(dirs.size()) {}

    int run() {
        take_signals();
        null_input_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
        for (;;) {
            start_runs();
            if (running_.empty()) break;
            wait_for_events();
            progress_.show(done_, failed_);
        }
        if (null_input_ >= 0) close(null_input_);
        give_back_signals();
        write_summary();
        return stop_signal_ != 0 ? signal_status_base + stop_signal_ : worst_status_;
    }

  private:
    // SIGCHLD, SIGINT and SIGTERM are blocked and taken synchronously by the loop. A signal the
    // batch was started with ignored stays ignored, as it is for the runs.
    void take_signals() {
        sigemptyset(&waited_);
        sigaddset(&waited_, SIGCHLD);
        for (const int signal_number : {SIGINT, SIGTERM}) {
            struct sigaction current {};
            sigaction(signal_number, nullptr, &current);
            if (current.sa_handler != SIG_IGN) sigaddset(&waited_, signal_number);
        }
        sigprocmask(SIG_BLOCK, &waited_, &inherited_.signal_mask);
        // An ignored SIGCHLD would reap the children before their statuses could be read.
        struct sigaction child_default {};
        child_default.sa_handler = SIG_DFL;
        sigemptyset(&child_default.sa_mask);
        sigaction(SIGCHLD, &child_default, &inherited_.child_signal);
    }

    void give_back_signals() {
        sigaction(SIGCHLD, &inherited_.child_signal, nullptr);
        sigprocmask(SIG_SETMASK, &inherited_.signal_mask, nullptr);
    }

    void start_runs() {
        while (stop_signal_ == 0 && running_.size() < jobs_ && next_ < dirs_.size()) {
            if (!start_run_in(next_)) break;
            ++next_;
        }
    }

    // False when no process could be made while others run: the run is tried again later.
    bool start_run_in(std::size_t index) {
        const std::string& dir = dirs_[index];
        const int directory = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory < 0) {
            record_failure(index, status_cannot_enter,
                           std::string("cannot open the directory: ") + std::strerror(errno));
            return true;
        }
        const int log =
            openat(directory, "fluxcal.log", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (log < 0) {
            const int error_number = errno;
            close(directory);
            record_failure(
                index, status_cannot_create_log,
                std::string("cannot create fluxcal.log: ") + std::strerror(error_number));
            return true;
        }
        const pid_t pid = start_child_run({directory, log, null_input_}, inherited_);
        const int error_number = errno;
        close(directory);
        close(log);
        if (pid > 0) {
            running_.emplace(pid, index);
            return true;
        }
        if (!running_.empty()) return false;
        record_failure(index, status_cannot_start,
                       std::string("cannot start the run: ") + std::strerror(error_number));
        return true;
    }

    // Waits for the next signal, then takes every other one already pending, so that a stop
    // request is seen before any further run starts.
    void wait_for_events() {
        siginfo_t info{};
        static constexpr timespec redraw{0, ProgressLine::redraw_interval_ns};
        static constexpr timespec no_wait{0, 0};
        int signal_number = progress_.enabled() ? sigtimedwait(&waited_, &info, &redraw)
                                                : sigwaitinfo(&waited_, &info);
        while (signal_number > 0) {
            take_signal(signal_number);
            signal_number = sigtimedwait(&waited_, &info, &no_wait);
        }
    }

    void take_signal(int signal_number) {
        if (signal_number == SIGCHLD) return reap_children();
        if (stop_signal_ == 0) {
            stop_signal_ = signal_number;
            return;
        }
        // A second request passes the signal on to the runs still going.
        for (const auto& [pid, index] : running_)
            kill(pid, signal_number);
    }

    void reap_children() {
        int status = 0;
        pid_t pid;
        while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
            const auto child = running_.find(pid);
            if (child == running_.end()) continue;
            const std::size_t index = child->second;
            running_.erase(child);
            record_end(index, status);
        }
    }

    void record_end(std::size_t index, int wait_status) {
        if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) {
            ++done_;
            return;
        }
        if (WIFSIGNALED(wait_status)) {
            const int signal_number = WTERMSIG(wait_status);
            return record_failure(index, signal_status_base + signal_number,
                                  killed_by_signal_text(signal_number));
        }
        record_failure(index, WEXITSTATUS(wait_status),
                       report_message_line(dirs_[index] + "/fluxcal.log"));
    }

    void record_failure(std::size_t index, int status, const std::string& message) {
        ++done_;
        ++failed_;
        worst_status_ = std::max(worst_status_, status);
        progress_.clear();
        write_text(1, dirs_[index] + ": status " + std::to_string(status) + ": " + message + "\n");
    }

    void write_summary() {
        progress_.clear();
        write_text(1, "total " + std::to_string(dirs_.size()) + ", succeeded " +
                          std::to_string(done_ - failed_) + ", failed " + std::to_string(failed_) +
                          ", not run " + std::to_string(dirs_.size() - done_) + "\n");
    }

    const std::vector<std::string>& dirs_;
    const unsigned jobs_;
    ProgressLine progress_;
    std::unordered_map<pid_t, std::size_t> running_;
    std::size_t next_ = 0;
    std::size_t done_ = 0;
    std::size_t failed_ = 0;
    int worst_status_ = 0;
    int stop_signal_ = 0;
    int null_input_ = -1;
    sigset_t waited_{};
    InheritedState inherited_{};
};

}  // namespace

int run_batch(const std::vector<std::string>& dirs, unsigned jobs) {
    fill_standard_descriptors();
    return Batch(dirs, jobs).run();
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
