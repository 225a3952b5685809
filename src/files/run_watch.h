// SPDX-License-Identifier: BSD-3-Clause
// An observer of the files a run opens and of what it writes on standard output, for a record
// kept beside the run (which files it read and wrote, and their digests). Without one, nothing
// is observed and the run is as it always is. The calls are made from the unit operations, the
// channel and the reports, which may be inside a signal's report: an observer does nothing
// there that is not safe in a signal handler.
#pragma once

#include <cstddef>

#include "files/connection.h"

namespace fluxcal {

struct RunWatch {
    // A file's unit is about to be closed by its close step (or the stop): its buffered bytes
    // not written out yet, its descriptor still open. `wrote` is true once the run has put or
    // cut anything in the file.
    void (*closing)(const Connection& connection, bool wrote) = nullptr;
    // The same inside a report, where the run ends next.
    void (*closing_in_report)(const Connection& connection, bool wrote) = nullptr;
    // Bytes that went out on standard output.
    void (*standard_output)(const char* bytes, std::size_t count) = nullptr;
    // A report names the step in progress, its statement number.
    void (*reporting)(int statement_number) = nullptr;
};

// The observer of the calling thread's run, or null for none; set before the run starts.
void watch_run(const RunWatch* watch);
const RunWatch* run_watch();

// Whether the run has put or cut anything in the file of this channel.
bool channel_wrote(const Channel& channel);

}  // namespace fluxcal
