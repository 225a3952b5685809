// SPDX-License-Identifier: BSD-3-Clause
#include "batch/run_wait.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "batch/board.h"
#include "batch/requests.h"
#include "files/system_calls.h"

namespace fluxcal::batch {

namespace {

// The worker's own SIGCHLD; the stop signals a terminal sends the whole process group are the
// batch's to take, and are dropped here.
void drop_signals(int signals) {
    signalfd_siginfo info[4];
    while (read(signals, info, sizeof info) > 0) {
    }
}

}  // namespace

RunEnd wait_for_run(pid_t pid, int signals, int requests) {
    RunEnd end;
    for (int failed_waits = 0;;) {
        // The signal descriptor is read before each look, so that an end that comes after the
        // look leaves SIGCHLD waiting for the next poll.
        drop_signals(signals);
        const pid_t found = file_calls::wait_child(pid, &end.wait_status, WNOHANG);
        if (found == pid) {
            end.known = true;
            return end;
        }
        if (found < 0 && errno == EINTR) continue;
        if (found < 0 && (errno == ECHILD || ++failed_waits >= start_tries)) {
            end.error = errno;
            return end;
        }
        pollfd watched[2] = {{signals, POLLIN, 0}, {requests, POLLIN, 0}};
        const int timeout_ms = found < 0 ? retry_pause_ms(failed_waits) : -1;
        if (poll(watched, 2, timeout_ms) <= 0 || (watched[1].revents & (POLLIN | POLLHUP)) == 0)
            continue;
        const Requests taken = take_requests(requests, pid);
        end.signalled = end.signalled || taken.passed_on;
        if (taken.batch_gone) requests = -1;  // no longer watched
    }
}

}  // namespace fluxcal::batch
