// SPDX-License-Identifier: BSD-3-Clause
#include "batch/batch_report.h"

#include <algorithm>
#include <string>

#include "batch/signals.h"
#include "files/report_output.h"

namespace fluxcal::batch {

// One write for the line, "'dir': status N" and the text.
void BatchReport::run_failed(const RunFailure& failure) {
    progress_.clear();
    output_.write(quoted(dirs_[failure.index]) + ": status " + std::to_string(failure.status) +
                  failure.text + "\n");
    board_.mark(failure.index, failure.killed ? Outcome::killed : Outcome::failed);
    worst_status_ = std::max(worst_status_, failure.status);
    ++failed_;
}

// Drawn only once every line written before it has reached standard output, so that no line
// comes after the progress text on a terminal they share.
void BatchReport::show_progress() {
    if (progress_.enabled() && output_.waiting_bytes() == 0)
        progress_.show(board_.succeeded_count() + failed_, failed_);
}

void BatchReport::write_end() {
    progress_.clear();
    std::string lines;
    if (stop_signal_ != 0) {
        for (std::size_t index = 0; index < dirs_.size(); ++index) {
            if (board_.outcome(index) == Outcome::not_run)
                lines.append(quoted(dirs_[index])).append(": not run\n");
        }
    }
    const std::size_t succeeded = board_.succeeded_count();
    const std::size_t not_run = dirs_.size() - succeeded - failed_;
    lines += "total " + std::to_string(dirs_.size()) + ", succeeded " + std::to_string(succeeded) +
             ", failed " + std::to_string(failed_) + ", not run " + std::to_string(not_run);
    if (stop_signal_ != 0) lines += ", interrupted by " + signal_name(stop_signal_);
    output_.write(lines + "\n");
}

int BatchReport::status() const {
    return stop_signal_ != 0 ? signal_status_base + stop_signal_ : worst_status_;
}

}  // namespace fluxcal::batch
