// SPDX-License-Identifier: BSD-3-Clause
#include "batch/requests.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>

namespace fluxcal::batch {

// Carries one-byte requests over a pipe: the sender writes one, and the receiver waits, reads up
// to 64 together and merges them into one set of flags.
void send_request(int requests, unsigned char request) {
    // What the write gives is not needed (requests.h says why).
    [[maybe_unused]] const ssize_t written = write(requests, &request, 1);
}

Requests take_requests(int requests, pid_t run) {
    Requests taken;
    unsigned char bytes[64];
    const ssize_t count = read(requests, bytes, sizeof bytes);
    // A failed read gives -1, which leaves every flag false.
    if (count == 0) taken.batch_gone = true;
    for (ssize_t i = 0; i < count; ++i) {
        if (bytes[i] == request_go) {
            taken.go = true;
        } else if (bytes[i] == request_stop) {
            taken.stop = true;
        } else if (run > 0) {
            // Reached only with a real process id: kill() with 0 would signal the caller's own
            // process group.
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
