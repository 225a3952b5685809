// SPDX-License-Identifier: BSD-3-Clause
// A worker of a batch: a process of the batch's that takes directories from the board one at a
// time and starts the run of each in a child of its own, as a batch of one job would. With N
// workers the runs' processes are made in N processes at once, each of which sleeps while its
// run goes on, instead of one after another in the batch itself.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

#include "batch/board.h"
#include "batch/dir_names.h"
#include "batch/run_hook.h"
#include "batch/signals.h"

namespace fluxcal::batch {

struct WorkerSetup {
    const DirNames* dirs;
    RunBoard* board;
    std::size_t slot;  // the worker's place on the board
    int failures;      // the pipe to the batch for the runs that failed (write end)
    int requests;      // the pipe from the batch: its requests, a byte each (read end)
    int signals;       // the batch's signal descriptor, which brings the worker's SIGCHLD
    int null_input;    // the null device, the runs' standard input
    const InheritedState* inherited;
    const RunHook* run_hook;  // what each run adds (a manifest line), or null
    std::vector<int> others;  // descriptors of the batch's own the worker closes
};

// Forks the worker; its process id, or -1 with errno set.
pid_t start_worker(const WorkerSetup& setup);

}  // namespace fluxcal::batch
