// SPDX-License-Identifier: BSD-3-Clause
#include "batch/coordinator.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "batch/progress_line.h"
#include "batch/requests.h"
#include "files/report_output.h"

namespace fluxcal::batch {

namespace {

// How long a stopped batch waits at its end for a reader that takes nothing.
constexpr int stopped_reader_ms = 1000;

}  // namespace

// Each turn first handles what is pending, then tests for the end, then sleeps. The test comes
// before the wait because with no worker live and no directory left, nothing might wake the poll.
void Coordinator::run() {
    for (;;) {
        take_signals();
        if (!holding_back_) parts_.pool.answer_ready_workers();
        parts_.pool.start_workers();
        if (parts_.pool.live() == 0 && (parts_.board.stopped() || parts_.board.unclaimed() == 0)) {
            break;
        }
        wait_for_events();
        parts_.pool.reap(true);
        keep_pace_with_reader();
        parts_.report.show_progress();
    }
}

void Coordinator::take_signals() {
    for (int signal_number; (signal_number = parts_.signals.take()) != 0;) {
        // The first stop signal sets the report's stop signal, which sends each later one to the
        // last branch.
        if (signal_number == SIGCHLD) {
            parts_.pool.reap();
        } else if (parts_.report.stop_signal() == 0) {
            stop(signal_number);
        } else {
            parts_.pool.request_all(static_cast<unsigned char>(signal_number));
        }
    }
}

// The workers waiting for an answer or for a try stop; none takes a further directory.
void Coordinator::stop(int signal_number) {
    parts_.report.stopped_by(signal_number);
    parts_.board.stop();
    parts_.pool.request_all(request_stop);
}

void Coordinator::wait_for_events() {
    int timeout_ms = parts_.pool.timeout_ms();
    if (parts_.report.progress_enabled()) {
        const int redraw_ms = static_cast<int>(ProgressLine::redraw_interval_ns / 1'000'000);
        // A negative timeout means no limit to poll, and std::min would prefer it to the redraw
        // interval.
        timeout_ms = timeout_ms < 0 ? redraw_ms : std::min(timeout_ms, redraw_ms);
    }
    // The order is fixed: signals at 0, written lines at 1, the pool's pipes from 2 on. The signal
    // entry only wakes the poll; take_signals() reads it on the next turn.
    std::vector<pollfd> watched{{parts_.signals.descriptor(), POLLIN, 0},
                                {parts_.output.written_descriptor(), POLLIN, 0}};
    parts_.pool.watch(watched);
    if (poll(watched.data(), watched.size(), timeout_ms) <= 0) return;
    if (watched[1].revents != 0) parts_.output.take_written();
    parts_.pool.read_pipes(watched, 2);
}

// Past the limit of lines waiting, no worker is let take a further directory until the reader
// has taken half of them.
void Coordinator::keep_pace_with_reader() {
    // Two thresholds keep the state from flipping with each line: were the limit 1000 bytes,
    // holding back would begin at 1001 and end at 500.
    const std::size_t waiting = parts_.output.waiting_bytes();
    if (!holding_back_ && waiting > LineOutput::waiting_limit) {
        holding_back_ = true;
    } else if (holding_back_ && waiting <= LineOutput::waiting_limit / 2) {
        holding_back_ = false;
    }
}

int Coordinator::finish_output(int status) {
    const int stop_signal = parts_.report.stop_signal();
    const int timeout_ms = stop_signal != 0 ? stopped_reader_ms : -1;
    // The test of lost_lines_ ends the loop after giving up, since abandon() leaves the text being
    // written in the queue. A failed write still counts its text as done, so the queue drains then
    // too.
    while (lost_lines_ == 0 && parts_.output.waiting_lines() != 0) {
        if (!wait_for_reader(timeout_ms)) {
            give_up_output("its reader took none of them for a second after " +
                           signal_name(stop_signal));
        }
    }
    // A batch stopped by SIGINT (130) that gets SIGTERM here ends with 143; a larger status stays.
    if (late_signal_ != 0) status = std::max(status, signal_status_base + late_signal_);
    if (lost_lines_ != 0) {
        const std::string count = std::to_string(lost_lines_);
        write_text(2, "fluxcal: " + count + (lost_lines_ == 1 ? " line was" : " lines were") +
                          " not written to standard output: " + lost_reason_ + "\n");
        status = std::max(status, 2);
    }
    const int error_number = parts_.output.error();
    return error_number != 0 ? lost_report_status(status, error_number) : status;
}

// False when the reader took nothing within the time; a stop signal gives up the wait.
bool Coordinator::wait_for_reader(int timeout_ms) {
    pollfd watched[2] = {{parts_.signals.descriptor(), POLLIN, 0},
                         {parts_.output.written_descriptor(), POLLIN, 0}};
    const int ready = poll(watched, 2, timeout_ms);
    // The time starts anew with each call, so the limit runs from the last event, not over the
    // whole wait.
    if (ready == 0) return false;
    if (ready < 0) return errno == EINTR;
    if (watched[1].revents != 0) parts_.output.take_written();
    for (int signal_number; (signal_number = parts_.signals.take()) != 0;) {
        // The ends of children don't matter here, as run() returns only once no worker is live.
        if (signal_number == SIGCHLD) continue;
        late_signal_ = signal_number;
        give_up_output(signal_name(signal_number) + " came while its reader took none of them");
    }
    return true;
}

void Coordinator::give_up_output(std::string why) {
    // The first reason and count stand when several signals are taken in one go.
    if (lost_lines_ != 0) return;
    // Counted before abandon() drops the texts; the one being written counts as lost too.
    lost_lines_ = parts_.output.waiting_lines();
    lost_reason_ = std::move(why);
    parts_.output.abandon();
}

}  // namespace fluxcal::batch
