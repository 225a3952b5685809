// SPDX-License-Identifier: BSD-3-Clause
// What the end of a run says: a success, or the failure the batch writes a line for.
#pragma once

#include <cstddef>
#include <optional>

#include "batch/messages.h"
#include "batch/run_wait.h"

namespace fluxcal::batch {

// The failure, or none when the run ended with status 0. `log` is the run's log, which holds its
// report.
std::optional<RunFailure> failure_of(std::size_t index, const RunEnd& end, int log);

}  // namespace fluxcal::batch
