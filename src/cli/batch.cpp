// SPDX-License-Identifier: BSD-3-Clause
#include "cli/batch.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// Making a process costs its parent a good part of a run's time, so one process cannot start
// runs as fast as many processors finish them. Beyond this many runs at once, the batch splits
// into loops of its own, each starting at most this many runs.
constexpr unsigned runs_per_loop = 4;

// The counts of one loop, in memory shared with the process that sums them.
struct Tally {
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> failed{0};
    std::atomic<int> worst_status{0};
};
static_assert(std::atomic<std::size_t>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "the counts are shared between processes");

// Gives every standard descriptor a file, so that no descriptor the batch opens is one of them.
void fill_standard_descriptors() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) < 0) open("/dev/null", O_RDWR);
    }
}

// SIGCHLD, SIGINT and SIGTERM are blocked and taken synchronously. A signal the batch was
// started with ignored stays ignored, as it is for the runs. Returns the signals to wait for.
sigset_t take_signals(InheritedState& inherited) {
    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGCHLD);
    for (const int signal_number : {SIGINT, SIGTERM}) {
        struct sigaction current {};
        sigaction(signal_number, nullptr, &current);
        if (current.sa_handler != SIG_IGN) sigaddset(&waited, signal_number);
    }
    sigprocmask(SIG_BLOCK, &waited, &inherited.signal_mask);
    // An ignored SIGCHLD would reap the children before their statuses could be read.
    struct sigaction child_default {};
    child_default.sa_handler = SIG_DFL;
    sigemptyset(&child_default.sa_mask);
    sigaction(SIGCHLD, &child_default, &inherited.child_signal);
    return waited;
}

void give_back_signals(const InheritedState& inherited) {
    sigaction(SIGCHLD, &inherited.child_signal, nullptr);
    sigprocmask(SIG_SETMASK, &inherited.signal_mask, nullptr);
}

std::string summary_line(std::size_t total, std::size_t done, std::size_t failed) {
    return "total " + std::to_string(total) + ", succeeded " + std::to_string(done - failed) +
           ", failed " + std::to_string(failed) + ", not run " + std::to_string(total - done) +
           "\n";
}

// What one loop is given: its share of the directories (positions first, first + stride, ...),
// where its lines go, and where its counts go.
struct LoopShare {
    std::size_t first = 0;
    std::size_t stride = 1;
    unsigned jobs = 1;
    int output = 1;
    Tally* tally = nullptr;
    bool show_progress = false;
};

// Starts the runs of its share, at most `jobs` at once, and waits for them; writes a line for
// each failed run. A first SIGINT or SIGTERM stops it from starting runs, a further one is
// passed on to the runs going on.
class RunLoop {
  public:
    RunLoop(const std::vector<std::string>& dirs, const LoopShare& share,
            const InheritedState& inherited, const sigset_t& waited)
        : dirs_(dirs),
          share_(share),
          inherited_(inherited),
          waited_(waited),
          total_((dirs.size() - std::min(share.first, dirs.size()) + share.stride - 1) /
                 share.stride),
          next_(share.first),
          progress_(share.show_progress ? total_ : 0) {}

    void run() {
        null_input_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
        for (;;) {
            start_runs();
            if (running_.empty()) break;
            wait_for_events();
            if (share_.show_progress) progress_.show(tally().done, tally().failed);
        }
        if (null_input_ >= 0) close(null_input_);
        if (share_.show_progress) progress_.clear();
    }

    int stop_signal() const { return stop_signal_; }

  private:
    Tally& tally() { return *share_.tally; }

    void start_runs() {
        while (stop_signal_ == 0 && running_.size() < share_.jobs && next_ < dirs_.size()) {
            if (!start_run_in(next_)) break;
            next_ += share_.stride;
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
        const int batch_side = share_.output != 1 ? share_.output : -1;
        const pid_t pid = start_child_run({directory, log, null_input_, batch_side}, inherited_);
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
        int signal_number = share_.show_progress ? sigtimedwait(&waited_, &info, &redraw)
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
            ++tally().done;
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
        if (share_.show_progress) progress_.clear();
        // One write for the line, so that lines of several loops never mix.
        write_text(share_.output,
                   dirs_[index] + ": status " + std::to_string(status) + ": " + message + "\n");
        tally().worst_status = std::max(tally().worst_status.load(), status);
        ++tally().failed;
        ++tally().done;
    }

    const std::vector<std::string>& dirs_;
    const LoopShare share_;
    const InheritedState& inherited_;
    sigset_t waited_;
    const std::size_t total_;
    std::size_t next_;
    ProgressLine progress_;
    std::unordered_map<pid_t, std::size_t> running_;
    int stop_signal_ = 0;
    int null_input_ = -1;
};

// Several loops, each a child process with its own process group, so that a signal reaches
// them only when the batch passes it on. Their lines come through one pipe, so that the
// progress line can be cleared before each; their counts are summed from shared memory.
class SplitBatch {
  public:
    SplitBatch(const std::vector<std::string>& dirs, unsigned jobs, const InheritedState& inherited,
               const sigset_t& waited)
        : dirs_(dirs),
          jobs_(jobs),
          inherited_(inherited),
          waited_(waited),
          progress_(dirs.size()) {}

    // The batch's status, or -1 when the loops could not be set up.
    int run() {
        loops_ = std::min<std::size_t>((jobs_ + runs_per_loop - 1) / runs_per_loop, dirs_.size());
        void* shared = mmap(nullptr, sizeof(Tally) * loops_, PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) return -1;
        tallies_ = new (shared) Tally[loops_];
        int lines[2];
        if (pipe2(lines, O_CLOEXEC) != 0) return -1;
        signals_ = signalfd(-1, &waited_, SFD_CLOEXEC);
        if (signals_ < 0) return -1;
        for (std::size_t loop = 0; loop < loops_; ++loop)
            start_loop(loop, lines);
        close(lines[1]);
        lines_ = lines[0];
        while (living_ > 0 || lines_ >= 0)
            wait_for_events();
        progress_.clear();
        close(signals_);
        std::size_t done = 0, failed = 0;
        int worst = 0;
        for (std::size_t loop = 0; loop < loops_; ++loop) {
            done += tallies_[loop].done;
            failed += tallies_[loop].failed;
            worst = std::max(worst, tallies_[loop].worst_status.load());
        }
        // A loop that was killed leaves runs it never started: the batch did not do its work.
        if (loop_lost_ && done < dirs_.size()) worst = std::max(worst, status_cannot_start);
        write_text(1, summary_line(dirs_.size(), done, failed));
        return stop_signal_ != 0 ? signal_status_base + stop_signal_ : worst;
    }

  private:
    // Loop k takes positions k, k + loops, ...; the jobs are dealt out as evenly as they go.
    void start_loop(std::size_t loop, const int lines[2]) {
        const unsigned jobs =
            static_cast<unsigned>(jobs_ / loops_ + (loop < jobs_ % loops_ ? 1 : 0));
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            close(lines[0]);
            close(signals_);
            const LoopShare share{loop, loops_, std::max(jobs, 1u), lines[1], &tallies_[loop]};
            RunLoop(dirs_, share, inherited_, waited_).run();
            _exit(0);
        }
        if (pid > 0) {
            loop_pids_.push_back(pid);
            ++living_;
            return;
        }
        // Without its process the loop's runs cannot start: each is a failed run.
        const std::string reason = std::string("cannot start the run: ") + std::strerror(errno);
        for (std::size_t index = loop; index < dirs_.size(); index += loops_) {
            write_text(lines[1], dirs_[index] + ": status " + std::to_string(status_cannot_start) +
                                     ": " + reason + "\n");
            ++tallies_[loop].failed;
            ++tallies_[loop].done;
        }
        tallies_[loop].worst_status = status_cannot_start;
    }

    void wait_for_events() {
        pollfd watched[2] = {{signals_, POLLIN, 0}, {lines_, POLLIN, 0}};
        const int timeout_ms =
            progress_.enabled() ? static_cast<int>(ProgressLine::redraw_interval_ns / 1000000) : -1;
        if (poll(watched, lines_ >= 0 ? 2 : 1, timeout_ms) > 0) {
            if (watched[0].revents & POLLIN) take_signal();
            if (lines_ >= 0 && (watched[1].revents & (POLLIN | POLLHUP))) pass_lines_on();
        }
        std::size_t done = 0, failed = 0;
        for (std::size_t loop = 0; loop < loops_; ++loop) {
            done += tallies_[loop].done;
            failed += tallies_[loop].failed;
        }
        progress_.show(done, failed);
    }

    void take_signal() {
        signalfd_siginfo info{};
        if (read(signals_, &info, sizeof info) != sizeof info) return;
        const int signal_number = static_cast<int>(info.ssi_signo);
        if (signal_number == SIGCHLD) {
            int status = 0;
            while (waitpid(-1, &status, WNOHANG) > 0) {
                --living_;
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) loop_lost_ = true;
            }
            return;
        }
        if (stop_signal_ == 0) stop_signal_ = signal_number;
        for (const pid_t pid : loop_pids_)
            kill(pid, signal_number);
    }

    // Whole lines only, so that a line is never cut by the progress line.
    void pass_lines_on() {
        char chunk[65536];
        const ssize_t count = read(lines_, chunk, sizeof chunk);
        if (count <= 0) {
            if (count == 0 || errno != EINTR) {
                close(lines_);
                lines_ = -1;
            }
            return;
        }
        pending_.append(chunk, static_cast<std::size_t>(count));
        const std::size_t end = pending_.rfind('\n');
        if (end == std::string::npos) return;
        progress_.clear();
        write_text(1, std::string_view(pending_).substr(0, end + 1));
        pending_.erase(0, end + 1);
    }

    const std::vector<std::string>& dirs_;
    const unsigned jobs_;
    const InheritedState& inherited_;
    const sigset_t waited_;
    ProgressLine progress_;
    std::size_t loops_ = 0;
    Tally* tallies_ = nullptr;
    std::vector<pid_t> loop_pids_;
    std::size_t living_ = 0;
    int signals_ = -1;
    int lines_ = -1;
    std::string pending_;
    int stop_signal_ = 0;
    bool loop_lost_ = false;
};

int run_single_loop(const std::vector<std::string>& dirs, unsigned jobs,
                    const InheritedState& inherited, const sigset_t& waited) {
    Tally tally;
    RunLoop loop(dirs, {0, 1, jobs, 1, &tally, isatty(2) == 1}, inherited, waited);
    loop.run();
    write_text(1, summary_line(dirs.size(), tally.done, tally.failed));
    return loop.stop_signal() != 0 ? signal_status_base + loop.stop_signal()
                                   : tally.worst_status.load();
}

}  // namespace

int run_batch(const std::vector<std::string>& dirs, unsigned jobs) {
    fill_standard_descriptors();
    InheritedState inherited{};
    const sigset_t waited = take_signals(inherited);
    int status = -1;
    if (jobs > runs_per_loop && dirs.size() > 1) {
        status = SplitBatch(dirs, jobs, inherited, waited).run();
    }
    if (status < 0) status = run_single_loop(dirs, jobs, inherited, waited);
    give_back_signals(inherited);
    return status;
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
