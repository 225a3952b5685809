// SPDX-License-Identifier: BSD-3-Clause
// A worker's wait for the end of its run, during which it passes the batch's further signals on.
#pragma once

#include <sys/types.h>

namespace fluxcal::batch {

struct RunEnd {
    bool known = false;  // the run's status was had; else `error` says why it was lost
    int wait_status = 0;
    bool signalled = false;  // a signal of the batch's was passed on to the run
    int error = 0;
};

// `signals`: the worker's signal descriptor, which brings SIGCHLD; `requests`: its pipe from the
// batch. A wait the system refuses is tried again by the run's process id, so that the end of
// a run is never missed for a lost SIGCHLD; a run the system says is no child of the worker's
// (its status taken elsewhere) is lost at once, one whose waits fail on is lost after the
// batch's tries.
RunEnd wait_for_run(pid_t pid, int signals, int requests);

}  // namespace fluxcal::batch
