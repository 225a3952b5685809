// SPDX-License-Identifier: BSD-3-Clause
#include "cli/check/reading_child.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "files/run_error.h"
#include "files/run_start.h"

namespace fluxcal::cli {

// One mapping holds the log and, right behind it, room for capacity entries, where
// ReadingLog::entries() looks for them. It is shared, so what a child forked later writes is seen
// here.
SharedLog::SharedLog(std::size_t capacity)
    : size_(sizeof(ReadingLog) + capacity * sizeof(StepEntry)) {
    // Pages are only taken as entries are written, so a generous capacity costs nothing.
    void* memory = mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    // Only the log itself is constructed; begin_step constructs each entry when it is taken.
    log_ = new (memory) ReadingLog;
    log_->capacity = capacity;
}

SharedLog::~SharedLog() {
    munmap(log_, size_);
}

namespace {

// The child's standard streams: the null device, so that the run's check that a file is not
// already held by a standard stream can never trip on the checking process's own streams.
void enter_child(int report_descriptor) {
    const int null_device = open("/dev/null", O_RDWR);
    if (null_device >= 0) {
        dup2(null_device, 0);
        dup2(null_device, 1);
        // If a standard stream was closed, open may return 0, 1 or 2. Closing that number would
        // take away the stream just set up, so only a higher one is closed.
        if (null_device > 2) close(null_device);
    }
    dup2(report_descriptor, 2);
    close(report_descriptor);
}

}  // namespace

std::string read_to_end(int descriptor) {
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t count = read(descriptor, chunk, sizeof chunk);
        if (count > 0) {
            text.append(chunk, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            return text;
        }
    }
}

// A status of -1 stands for a pipe or process that could not be made, with the reason as the
// report, as well as for a child ended by a signal.
ChildEnd run_reading_child(ReadingLog& log, const std::function<void(ReadingLog&)>& reading) {
    int report_pipe[2];
    if (pipe(report_pipe) != 0) return {-1, "the check could not make a pipe"};
    const pid_t pid = fork();
    if (pid < 0) {
        close(report_pipe[0]);
        close(report_pipe[1]);
        return {-1, "the check could not start a process"};
    }
    if (pid == 0) {
        close(report_pipe[0]);
        enter_child(report_pipe[1]);
        start_run();
        reading(log);
        // Reached only when the reading returns. A failing step ends the process before this, and
        // the flag stays false in the shared log.
        log.finished = true;
        end_process(ExitStatus::success);
    }
    // The parent must give up its own write end, or the read below would never meet the end of the
    // pipe.
    close(report_pipe[1]);
    ChildEnd end;
    // The report is drained before the wait: a child blocked on a full pipe would never exit.
    end.report = read_to_end(report_pipe[0]);
    close(report_pipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return end;
}

std::string report_message(std::string_view report) {
    while (!report.empty() && report.back() == '\n')
        report.remove_suffix(1);
    const std::size_t line_start = report.rfind('\n');
    std::string_view line =
        line_start == std::string_view::npos ? report : report.substr(line_start + 1);
    // Only the first ": " ends the prefix, so "error: unit 5: bad value" gives "unit 5: bad
    // value". A line without one is returned whole.
    const std::size_t prefix_end = line.find(": ");
    if (prefix_end != std::string_view::npos) line.remove_prefix(prefix_end + 2);
    return std::string(line);
}

}  // namespace fluxcal::cli
