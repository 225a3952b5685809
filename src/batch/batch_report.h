// SPDX-License-Identifier: BSD-3-Clause
// What a batch writes: a line for each failed run as the batch learns of it, the directories not
// run, the summary, the progress line, and the batch's status.
#pragma once

#include <cstddef>

#include "batch/board.h"
#include "batch/dir_names.h"
#include "batch/line_output.h"
#include "batch/messages.h"
#include "batch/progress_line.h"

namespace fluxcal::batch {

class BatchReport {
  public:
    BatchReport(const DirNames& dirs, RunBoard& board, LineOutput& output)
        : dirs_(dirs), board_(board), output_(output), progress_(dirs.size()) {}

    // Where the batch learns of the end of a run that failed: its line, its outcome, its status.
    void run_failed(const RunFailure& failure);

    void stopped_by(int signal_number) { stop_signal_ = signal_number; }
    int stop_signal() const { return stop_signal_; }

    bool progress_enabled() const { return progress_.enabled(); }
    void show_progress();
    // The line of each directory not run (after a stop), then the summary; the progress line is
    // blanked first.
    void write_end();
    // 0 when every run ended with 0, else the largest status of the runs; 128 plus the signal's
    // number when one stopped the batch.
    int status() const;

  private:
    const DirNames& dirs_;
    RunBoard& board_;
    LineOutput& output_;
    ProgressLine progress_;
    std::size_t failed_ = 0;
    int worst_status_ = 0;
    int stop_signal_ = 0;
};

}  // namespace fluxcal::batch
