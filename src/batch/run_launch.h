// SPDX-License-Identifier: BSD-3-Clause
// The start of one run by a worker: its directory opened, its log made, its process forked.
#pragma once

#include <sys/types.h>

#include <string_view>

#include "batch/messages.h"
#include "batch/run_hook.h"
#include "batch/signals.h"

namespace fluxcal::batch {

// A started run (its process and log), a failure to report, or neither: the system was short of
// processes, memory or descriptors for the moment (`error`), and the start is to be tried again.
struct Launch {
    pid_t pid = 0;
    int log = -1;
    int kept = -1;       // the run hook's descriptor, which the worker closes after the run
    RunFailure failure;  // status 0 when there is none
    int error = 0;
    bool fork_refused = false;
};

struct LaunchSetup {
    int null_input;  // the null device, the runs' standard input
    const InheritedState* inherited;
    const RunHook* run_hook;  // or null
    bool runs_going;  // other runs of the batch's are going on, and their ends free descriptors
};

Launch launch_run(std::size_t index, std::string_view dir, const LaunchSetup& setup);

// The text of a run that could not start for want of what the system refused.
RunFailure cannot_start(std::size_t index, int error_number);

}  // namespace fluxcal::batch
