// SPDX-License-Identifier: BSD-3-Clause
#include "batch/run_outcome.h"

#include <sys/wait.h>

#include <cstring>
#include <string>

#include "batch/board.h"
#include "batch/log.h"
#include "batch/run_report.h"

namespace fluxcal::batch {

namespace {

RunFailure killed(std::size_t index, const RunEnd& end) {
    const int signal_number = WTERMSIG(end.wait_status);
    std::string text = ": " + killed_by_signal_text(signal_number);
    // Set when any signal was passed on, even if another one ended the run.
    if (end.signalled) text += ", passed on by the batch; its files may be incomplete";
    return {index, signal_status_base + signal_number, end.signalled, text};
}

}  // namespace

std::optional<RunFailure> failure_of(std::size_t index, const RunEnd& end, int log) {
    // Tested first because a lost wait leaves `wait_status` at its initial 0, which the next check
    // would read as a success.
    if (!end.known) {
        return RunFailure{
            index, status_cannot_start, true,
            std::string(": cannot learn how the run ended: ") + std::strerror(end.error)};
    }
    const int status = end.wait_status;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
    // Must come before the lines below, since WEXITSTATUS has a meaning only for a run that
    // exited.
    if (WIFSIGNALED(status)) return killed(index, end);
    if (WEXITSTATUS(status) == status_log_not_emptied)
        return RunFailure{index, status_cannot_create, false, ": " + log_not_emptied_text(log)};
    // Any other exit status is kept as it is, with the reason taken from the log's end.
    return RunFailure{index, WEXITSTATUS(status), false, failure_text(read_run_report(log))};
}

}  // namespace fluxcal::batch
