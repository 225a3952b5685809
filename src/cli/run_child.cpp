// SPDX-License-Identifier: BSD-3-Clause
#include "cli/run_child.h"

#include <unistd.h>

#include <initializer_list>

#include "files/run_start.h"
#include "run/correction_run.h"

namespace fluxcal::cli {

namespace {

// Status of a child that could not become the run (a failing fchdir or dup2 on descriptors the
// batch has just opened): the operating-system error of the sysexits convention.
constexpr int status_child_setup = 71;

// In the child: the standard streams on the null device and the log, in the directory, with
// the signal state the batch started with. A process group of its own keeps an interrupt typed
// at the terminal for the batch alone, which lets the running runs finish.
[[noreturn]] void become_bare_run(const RunDescriptors& run, const InheritedState& inherited) {
    setpgid(0, 0);
    sigaction(SIGCHLD, &inherited.child_signal, nullptr);
    sigprocmask(SIG_SETMASK, &inherited.signal_mask, nullptr);
    if (fchdir(run.directory) != 0 || dup2(run.null_input, 0) < 0 || dup2(run.log, 1) < 0 ||
        dup2(run.log, 2) < 0) {
        _exit(status_child_setup);
    }
    for (const int descriptor : {run.directory, run.log, run.null_input, run.batch_side}) {
        if (descriptor > 2) close(descriptor);
    }
    start_run();
    run_correction();
}

}  // namespace

pid_t start_child_run(const RunDescriptors& run, const InheritedState& inherited) {
    const pid_t pid = fork();
    if (pid == 0) become_bare_run(run, inherited);
    return pid;
}

}  // namespace fluxcal::cli
