// SPDX-License-Identifier: BSD-3-Clause
#include "batch/run_child.h"

#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

#include "batch/log.h"
#include "files/run_place.h"
#include "files/run_start.h"
#include "files/system_calls.h"
#include "run/correction_run.h"

namespace fluxcal::cli {

namespace {

// Status of a child that could not become the run (a failing dup2 on descriptors the batch has
// just opened): the operating-system error of the sysexits convention.
constexpr int status_child_setup = 71;

// Where the run's directory is held in the child: the first descriptor above the standard ones.
constexpr int run_directory_descriptor = 3;

// Every descriptor above the run's directory: what the batch inherited without close-on-exec (a
// shell's, `time -o`'s) is no business of a run's.
void close_other_descriptors() {
    constexpr unsigned first = run_directory_descriptor + 1;
#ifdef SYS_close_range
    if (syscall(SYS_close_range, first, ~0u, 0u) == 0) return;
#endif
    rlimit limit{};
    const rlim_t most = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                            ? limit.rlim_cur
                            : 65536;
    for (rlim_t descriptor = first; descriptor < most; ++descriptor)
        close(static_cast<int>(descriptor));
}

// In the child: the standard streams on the null device and the log, the run's names taken in
// the directory, with the signal state the batch started with. The run's opens are confined
// (files/run_place.h): others may write the directory, so nothing planted there leads a run's
// output outside it. A process group of its own keeps an interrupt typed at the terminal for
// the batch alone, which lets the running runs finish; the run ends with the batch, so that none
// goes on unattended when the batch is killed.
[[noreturn]] void become_bare_run(const RunDescriptors& run, const InheritedState& inherited,
                                  pid_t batch) {
    setpgid(0, 0);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != batch) _exit(status_child_setup);
    sigaction(SIGCHLD, &inherited.child_signal, nullptr);
    const int log = own_run_log(run.directory, run.log);
    if (!empty_run_log(log)) _exit(status_log_not_emptied);
    if (dup2(run.null_input, 0) < 0 || dup2(log, 1) < 0 || dup2(log, 2) < 0 ||
        (run.directory != run_directory_descriptor &&
         dup2(run.directory, run_directory_descriptor) < 0)) {
        _exit(status_child_setup);
    }
    close_other_descriptors();
    sigprocmask(SIG_SETMASK, &inherited.signal_mask, nullptr);
    const RunPlaceScope place(
        {.directory = run_directory_descriptor, .policy = OpenPolicy::confined});
    start_run();
    run_correction();
}

}  // namespace

pid_t start_child_run(const RunDescriptors& run, const InheritedState& inherited) {
    const pid_t batch = getpid();
    const pid_t pid = file_calls::fork_process();
    if (pid == 0) become_bare_run(run, inherited, batch);
    return pid;
}

}  // namespace fluxcal::cli
