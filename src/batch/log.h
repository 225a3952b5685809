// SPDX-License-Identifier: BSD-3-Clause
// The log of one run of a batch: fluxcal.log in the run's directory, which takes the run's
// standard output and error. The batch runs over directories that others may write, so the log
// is opened without following a link and without waiting on a named pipe, and it is written only
// when it is a regular file of its own: nothing outside the directory is created or changed.
#pragma once

#include <string>

namespace fluxcal::batch {

struct RunLog {
    int descriptor = -1;  // open for reading and writing, close-on-exec; still to be emptied
    int error = 0;        // the system's error number when the open failed
    std::string problem;  // why there is no log, for the run's failure line; empty on success
};

// Opens the log in the directory open on `directory`. Emptying it is left to the run's own
// process (empty_run_log), before the run writes anything: a file system may take milliseconds to
// free an older log's blocks, and the batch, which starts every run, would otherwise wait that
// long for each while the processors that finished their runs stay idle.
RunLog open_run_log(int directory);

// In the run's process: a descriptor of its own on the log open on `log` in the directory open
// on `directory`, or `log` itself when the name no longer leads to that file. The file system
// writes out a file emptied and written anew when its last descriptor is closed; with a
// descriptor of its own, that is the run's process at its end, not the batch, which would
// otherwise do it for every run in turn.
int own_run_log(int directory, int log);

// Empties an opened log; false, with errno set, when it cannot be emptied.
bool empty_run_log(int descriptor);

// The status of a run's process that could not empty its log, which no run ends with (a refused
// file ends a run with 73, the status the batch then shows for both), and the text of its
// failure line, with the reason when the batch cannot empty the log either.
inline constexpr int status_log_not_emptied = 74;
std::string log_not_emptied_text(int descriptor);

}  // namespace fluxcal::batch
