// SPDX-License-Identifier: BSD-3-Clause
// A batch: one bare run in each directory, each in a child process of its own.
#pragma once

#include "batch/request.h"

namespace fluxcal::batch {

// Runs in every directory of the request, at most `jobs` at once (0: as many as the processors
// available), and writes a line for each failed run and a summary on standard output. Returns
// the batch's exit status: 0 when every run ended with 0, else the largest status of the runs;
// 128 plus the signal's number when SIGINT, SIGTERM or SIGHUP stopped the batch; at least 2
// when standard output could not take the report; 64 for a mistaken list.
int run_batch(const BatchRequest& request);

// The number of processors the process may run on.
unsigned available_processors();

}  // namespace fluxcal::batch
