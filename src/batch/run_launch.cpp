// SPDX-License-Identifier: BSD-3-Clause
#include "batch/run_launch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "batch/board.h"
#include "batch/log.h"
#include "batch/run_child.h"

namespace fluxcal::batch {

namespace {

// Out of descriptors while runs hold theirs: the end of one of them frees some.
bool short_of_descriptors(int error_number, bool runs_going) {
    // With no run going, nothing would free a descriptor, so the shortage is then reported as the
    // directory's failure.
    return (error_number == EMFILE || error_number == ENFILE) && runs_going;
}

Launch failed(std::size_t index, int status, std::string text) {
    Launch launch;
    launch.failure = {index, status, false, std::move(text)};
    return launch;
}

// Carries the error without a failure, which sets a passing shortage apart from a directory that
// cannot be run.
Launch short_of(int error_number) {
    Launch launch;
    launch.error = error_number;
    return launch;
}

// On success the log's and the hook's descriptors pass to the caller with the process id;
// otherwise both are closed here. EAGAIN and ENOMEM set fork_refused and give no failure text,
// while other errors become the run's failure.
Launch forked(pid_t pid, int log, int kept, std::size_t index, int error_number) {
    Launch launch;
    if (pid > 0) {
        launch.pid = pid;
        launch.log = log;
        launch.kept = kept;
        return launch;
    }
    close(log);
    if (kept >= 0) close(kept);
    launch.error = error_number;
    launch.fork_refused = error_number == EAGAIN || error_number == ENOMEM;
    if (!launch.fork_refused) launch.failure = cannot_start(index, error_number);
    return launch;
}

}  // namespace

Launch launch_run(std::size_t index, std::string_view dir, const LaunchSetup& setup) {
    // open() would stop at the NUL byte: a name of "a", NUL, "b" would lead into "a", a directory
    // the list did not name.
    if (dir.find('\0') != std::string_view::npos)
        return failed(index, status_cannot_enter,
                      ": cannot enter the directory: its name holds a NUL byte");
    // The name is followed by a NUL byte where the batch keeps it.
    const int directory = open(dir.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        const int error_number = errno;
        if (short_of_descriptors(error_number, setup.runs_going)) return short_of(error_number);
        return failed(index, status_cannot_enter,
                      std::string(": cannot enter the directory: ") + std::strerror(error_number));
    }
    const RunLog log = open_run_log(directory);
    if (log.descriptor < 0) {
        close(directory);
        // A log refused for what it is, such as a link, comes with error 0, so it is never taken
        // for a shortage.
        if (short_of_descriptors(log.error, setup.runs_going)) return short_of(log.error);
        return failed(index, status_cannot_create, ": " + log.problem);
    }
    const RunHook* hook = setup.run_hook;
    // Called before the fork, so that the child inherits the descriptor.
    const int kept = hook != nullptr ? hook->before_run() : -1;
    const pid_t pid = start_child_run({directory, log.descriptor, setup.null_input, hook, kept},
                                      *setup.inherited);
    // Saved at once, since the close() calls that follow may change errno.
    const int error_number = errno;
    // The child holds its own copy of the directory's descriptor, so closing this one does not
    // affect the run.
    close(directory);
    return forked(pid, log.descriptor, kept, index, error_number);
}

// The failure is marked as not killed: the run never began, so no signal ended it.
RunFailure cannot_start(std::size_t index, int error_number) {
    return {index, status_cannot_start, false,
            std::string(": cannot start the run: ") + std::strerror(error_number)};
}

}  // namespace fluxcal::batch
