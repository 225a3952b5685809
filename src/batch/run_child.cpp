// SPDX-License-Identifier: BSD-3-Clause
#include "batch/run_child.h"

#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

#include "batch/log.h"
#include "files/run_start.h"
#include "files/system_calls.h"
#include "run/correction_run.h"

namespace fluxcal::batch {

namespace {

// Status of a child that could not become the run (a failing fchdir or dup2 on descriptors the
// batch has just opened): the operating-system error of the sysexits convention.
constexpr int status_child_setup = 71;

// Every descriptor above the standard ones and `first`: what the batch inherited without
// close-on-exec (a shell's, `time -o`'s) is no business of a run's.
void close_other_descriptors(unsigned first = 3) {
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

// The hook's descriptor as the run's descriptor 3, all others above the standard streams
// closed, and the hook told.
void keep_hook_descriptor(const RunDescriptors& run) {
    if (run.hook == nullptr || run.kept < 0) return close_other_descriptors();
    if (dup2(run.kept, 3) < 0) _exit(status_child_setup);
    close_other_descriptors(4);
    run.hook->entering_run(3);
}

// In the child: the standard streams on the null device and the log, in the directory, with
// the signal state the batch started with. A process group of its own keeps an interrupt typed
// at the terminal for the batch alone, which lets the running runs finish; the run ends with
// the batch, so that none goes on unattended when the batch is killed.
[[noreturn]] void become_bare_run(const RunDescriptors& run, const InheritedState& inherited,
                                  pid_t batch) {
    setpgid(0, 0);
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != batch) _exit(status_child_setup);
    sigaction(SIGCHLD, &inherited.child_signal, nullptr);
    const int log = own_run_log(run.directory, run.log);
    if (!empty_run_log(log)) _exit(status_log_not_emptied);
    if (fchdir(run.directory) != 0 || dup2(run.null_input, 0) < 0 || dup2(log, 1) < 0 ||
        dup2(log, 2) < 0) {
        _exit(status_child_setup);
    }
    keep_hook_descriptor(run);
    sigprocmask(SIG_SETMASK, &inherited.signal_mask, nullptr);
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
