// SPDX-License-Identifier: BSD-3-Clause
#include "batch/signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "files/signal_name.h"

namespace fluxcal::batch {

namespace {

// The mask the process started with, kept by hold_batch_signals.
sigset_t start_mask;
bool held = false;

// The signals that stop a batch; SIGPIPE is held so that standard output closed by its reader
// is a failed write the batch reports, not the end of the process.
constexpr std::array<int, 3> stop_signals = {SIGINT, SIGTERM, SIGHUP};

sigset_t held_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    sigaddset(&set, SIGPIPE);
    for (const int signal_number : stop_signals)
        sigaddset(&set, signal_number);
    return set;
}

bool ignored_at_start(int signal_number) {
    struct sigaction current {};
    sigaction(signal_number, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

}  // namespace

void hold_batch_signals() {
    const sigset_t set = held_set();
    held = sigprocmask(SIG_BLOCK, &set, &start_mask) == 0;
}

void release_batch_signals(bool keep_pipe_signal) {
    if (!held) return;
    sigset_t mask = start_mask;
    if (keep_pipe_signal) sigaddset(&mask, SIGPIPE);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    held = false;
}

SignalSource::SignalSource() {
    if (!held) hold_batch_signals();
    inherited_.signal_mask = start_mask;
    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGCHLD);
    for (const int signal_number : stop_signals) {
        if (!ignored_at_start(signal_number)) sigaddset(&waited, signal_number);
    }
    // An ignored SIGCHLD would reap the children before their statuses could be read.
    struct sigaction child_default {};
    child_default.sa_handler = SIG_DFL;
    sigemptyset(&child_default.sa_mask);
    sigaction(SIGCHLD, &child_default, &inherited_.child_signal);
    descriptor_ = signalfd(-1, &waited, SFD_CLOEXEC | SFD_NONBLOCK);
}

SignalSource::~SignalSource() {
    if (descriptor_ >= 0) close(descriptor_);
    sigaction(SIGCHLD, &inherited_.child_signal, nullptr);
    // What came after the batch's end (a SIGPIPE of a failed write, a late SIGINT) is spent here,
    // so that giving back the mask does not end the process after its summary.
    const sigset_t set = held_set();
    static constexpr timespec no_wait{0, 0};
    while (sigtimedwait(&set, nullptr, &no_wait) > 0) {
    }
    release_batch_signals();
}

int SignalSource::take() {
    signalfd_siginfo info{};
    for (;;) {
        const ssize_t count = read(descriptor_, &info, sizeof info);
        if (count == static_cast<ssize_t>(sizeof info)) return static_cast<int>(info.ssi_signo);
        if (count < 0 && errno == EINTR) continue;
        return 0;
    }
}

std::string signal_name(int signal_number) {
    const std::string name = system_signal_name(signal_number);
    return name.empty() ? "signal " + std::to_string(signal_number) : name;
}

}  // namespace fluxcal::batch
