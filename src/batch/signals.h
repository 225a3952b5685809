// SPDX-License-Identifier: BSD-3-Clause
// The signals a batch takes itself. They are blocked from the first instant of a command that may
// be a batch, so that none ends the process before it can write its summary, and are then read
// from one descriptor in the batch's event loop.
#pragma once

#include <signal.h>

#include <string>

namespace fluxcal::batch {

// Blocks SIGCHLD, SIGINT, SIGTERM, SIGHUP and SIGPIPE, keeping the mask the process started with.
// The first thing a command with arguments does.
void hold_batch_signals();

// Gives the process back the mask it started with (a command that is no batch, after parsing):
// a signal that came meanwhile then takes effect as if it had come now. With `keep_pipe_signal`
// (the check) SIGPIPE stays held, so that a closed standard output is a failed write.
void release_batch_signals(bool keep_pipe_signal = false);

// What the batch changed in the process and gives back to each run, so that the run starts from
// the state the batch itself was started in.
struct InheritedState {
    sigset_t signal_mask;
    struct sigaction child_signal;
};

// The batch's signals as one descriptor, which a poll can watch: SIGCHLD, and those of SIGINT,
// SIGTERM and SIGHUP the batch was not started with ignored (an ignored one stays ignored, for
// the batch as for its runs). Owns the descriptor.
class SignalSource {
  public:
    // Holds the batch's signals if they are not held yet; SIGCHLD gets its default action.
    SignalSource();
    // Gives back SIGCHLD's action and the mask, once what came after the batch is spent.
    ~SignalSource();
    SignalSource(const SignalSource&) = delete;
    SignalSource& operator=(const SignalSource&) = delete;

    // -1 when the system gave no descriptor; the batch then cannot run.
    int descriptor() const { return descriptor_; }
    const InheritedState& inherited() const { return inherited_; }
    // The next signal waiting, or 0 when none is.
    int take();

  private:
    InheritedState inherited_{};
    int descriptor_ = -1;
};

// "SIGINT", or "signal 40" for one the system has no name for.
std::string signal_name(int signal_number);

}  // namespace fluxcal::batch
