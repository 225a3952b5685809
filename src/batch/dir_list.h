// SPDX-License-Identifier: BSD-3-Clause
// The directories a batch runs in: those of the command line, then the lines of the list file, in
// that order. The shard keeps its own positions of that whole list. A list line is taken as it
// is: one that names no directory is a failed entry of the batch, not a mistaken command line.
#pragma once

#include <string>
#include <vector>

#include "batch/request.h"
#include "batch/signals.h"

namespace fluxcal::batch {

struct DirList {
    std::vector<std::string> dirs;
    std::string usage_error;  // empty when the list is good
    int interrupted_by = 0;   // the stop signal that came while the list was read, or 0
};

// Reading the list file waits for its writer (a pipe, a terminal) together with the batch's
// signals, so that a stop signal ends the wait; a SIGCHLD meanwhile is of no child of the batch.
DirList gather_directories(const BatchRequest& request, SignalSource* signals = nullptr);

// Whether an entry at position `position` of the whole list (from 0) belongs to the shard.
inline bool in_shard(const Shard& shard, std::uint64_t position) {
    return position % shard.count == shard.index;
}

}  // namespace fluxcal::batch
