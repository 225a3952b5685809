// SPDX-License-Identifier: BSD-3-Clause
#include "batch/run_child.h"

#include <fcntl.h>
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

namespace fluxcal::batch {

namespace {

// Status of a child that could not become the run (a failing dup2 on descriptors the batch has
// just opened): the operating-system error of the sysexits convention.
constexpr int status_child_setup = 71;

// Where the run's directory is held in the child: the first descriptor above the standard ones;
// the run hook's descriptor, when there is one, beside it.
constexpr int run_directory_descriptor = 3;
constexpr int run_hook_descriptor = run_directory_descriptor + 1;

// Every descriptor from `first` on: what the batch inherited without close-on-exec (a shell's,
// `time -o`'s) is no business of a run's.
void close_descriptors_from(unsigned first) {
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

// The hook's descriptor out of the way of the places the directory and it take, or -1.
int hook_descriptor_moved(const RunDescriptors& run) {
    if (run.hook == nullptr || run.kept < 0) return -1;
    if (run.kept > run_hook_descriptor) return run.kept;
    const int moved = fcntl(run.kept, F_DUPFD, run_hook_descriptor + 1);
    if (moved < 0) _exit(status_child_setup);
    return moved;
}

// The directory and the hook's descriptor in their places, every other descriptor above the
// standard streams closed, and the hook told.
void keep_run_descriptors(const RunDescriptors& run, int hook) {
    if ((run.directory != run_directory_descriptor &&
         dup2(run.directory, run_directory_descriptor) < 0) ||
        (hook >= 0 && dup2(hook, run_hook_descriptor) < 0)) {
        _exit(status_child_setup);
    }
    close_descriptors_from(hook >= 0 ? run_hook_descriptor + 1 : run_hook_descriptor);
    if (hook >= 0) run.hook->entering_run(run_hook_descriptor);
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
    const int hook = hook_descriptor_moved(run);
    if (dup2(run.null_input, 0) < 0 || dup2(log, 1) < 0 || dup2(log, 2) < 0)
        _exit(status_child_setup);
    keep_run_descriptors(run, hook);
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

}  // namespace fluxcal::batch
