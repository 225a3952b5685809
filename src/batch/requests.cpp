// SPDX-License-Identifier: BSD-3-Clause
#include "batch/requests.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>

namespace fluxcal::batch {

Requests take_requests(int requests, pid_t run) {
    Requests taken;
    unsigned char bytes[64];
    const ssize_t count = read(requests, bytes, sizeof bytes);
    if (count == 0) taken.batch_gone = true;
    for (ssize_t i = 0; i < count; ++i) {
        if (bytes[i] == request_go) {
            taken.go = true;
        } else if (bytes[i] == request_stop) {
            taken.stop = true;
        } else if (run > 0) {
            kill(run, bytes[i]);
            taken.passed_on = true;
        }
    }
    return taken;
}

Requests wait_for_requests(int requests, int timeout_ms, pid_t run) {
    pollfd watched{requests, POLLIN, 0};
    if (poll(&watched, 1, timeout_ms) <= 0) return {};
    return take_requests(requests, run);
}

}  // namespace fluxcal::batch
