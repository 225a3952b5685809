// SPDX-License-Identifier: BSD-3-Clause
// The batch's answers and requests to a worker, a byte each through the worker's pipe of
// requests: go and take a directory, stop (the batch is stopping: take none), or a signal
// number to pass on to the run going on.
#pragma once

#include <sys/types.h>

namespace fluxcal::batch {

inline constexpr unsigned char request_go = 255;
inline constexpr unsigned char request_stop = 0;

struct Requests {
    bool go = false;
    bool stop = false;
    bool passed_on = false;   // a signal was passed on to the run
    bool batch_gone = false;  // the pipe is at its end: the batch has ended
};

// Writes one request to a worker's pipe (its write end, which does not block). A request that
// cannot be written is not needed: a worker whose pipe has closed has ended and is reaped as
// such, and a full pipe holds requests enough to wake it.
void send_request(int requests, unsigned char request);

// Takes the requests waiting on the descriptor, passing each signal on to `run` when it is a
// process (its process id stays its own until the worker has reaped it, so no other process is
// hit).
Requests take_requests(int requests, pid_t run);

// Waits for a request for at most `timeout_ms` (-1: without end), then takes those waiting.
Requests wait_for_requests(int requests, int timeout_ms, pid_t run = 0);

}  // namespace fluxcal::batch
