// SPDX-License-Identifier: BSD-3-Clause
// One run of a batch, in a child process of its own that becomes the bare run in its directory.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace fluxcal::cli {

// What the batch changed in the process and must give back to each run, so that the run starts
// from the state the batch itself was started in.
struct InheritedState {
    sigset_t signal_mask;
    struct sigaction child_signal;
};

// The descriptors a run is set up from; the batch opened them and closes its copies after forking.
struct RunDescriptors {
    int directory;   // the run's directory, opened for reading
    int log;         // its fluxcal.log, opened for writing and emptied
    int null_input;  // the null device, the run's standard input
    int batch_side;  // a descriptor of the batch's own the run must not hold, or -1
};

// Forks the child that performs the run; returns its process id, or -1 with errno set.
pid_t start_child_run(const RunDescriptors& run, const InheritedState& inherited);

}  // namespace fluxcal::cli
