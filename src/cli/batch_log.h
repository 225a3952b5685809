// SPDX-License-Identifier: BSD-3-Clause
// The log of one run of a batch: fluxcal.log in the run's directory, which takes the run's
// standard output and error. The batch runs over directories that others may write, so the log
// is opened without following a link and without waiting on a named pipe, and it is written only
// when it is a regular file of its own: nothing outside the directory is created or changed.
#pragma once

#include <string>

namespace fluxcal::cli {

struct RunLog {
    int descriptor = -1;  // open for reading and writing, emptied, close-on-exec
    int error = 0;        // the system's error number when the open failed
    std::string problem;  // why there is no log, for the run's failure line; empty on success
};

// Opens and empties the log in the directory open on `directory`.
RunLog open_run_log(int directory);

}  // namespace fluxcal::cli
