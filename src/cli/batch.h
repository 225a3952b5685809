// SPDX-License-Identifier: BSD-3-Clause
// A batch: one bare run in each directory, each in a child process of its own.
#pragma once

#include <string>
#include <vector>

namespace fluxcal::cli {

// Runs in every directory, at most `jobs` at once, and writes a line for each failed run and a
// summary on standard output. Returns the batch's exit status: 0 when every run ended with 0,
// else the largest status of the runs; 128 plus the signal's number when SIGINT or SIGTERM
// stopped the batch.
int run_batch(const std::vector<std::string>& dirs, unsigned jobs);

// The number of processors the process may run on.
unsigned available_processors();

}  // namespace fluxcal::cli
