// SPDX-License-Identifier: BSD-3-Clause
// One run of a batch, in a child process of its own that becomes the bare run in its directory.
#pragma once

#include <sys/types.h>

#include "batch/run_hook.h"
#include "batch/signals.h"

namespace fluxcal::batch {

// The descriptors a run is set up from; the batch opened them and closes its copies after forking.
struct RunDescriptors {
    int directory;   // the run's directory, opened for reading
    int log;         // its fluxcal.log, a regular file opened for reading and writing and emptied
    int null_input;  // the null device, the run's standard input
    const RunHook* hook = nullptr;
    int kept = -1;  // the hook's descriptor, which the run keeps
};

// Forks the child that performs the run; returns its process id, or -1 with errno set.
pid_t start_child_run(const RunDescriptors& run, const InheritedState& inherited);

}  // namespace fluxcal::batch
