// SPDX-License-Identifier: BSD-3-Clause
// The batch's one event loop. The runs are started by workers, which take the directories from
// the board; the batch makes the workers, writes the line of each failed run they tell it of,
// and waits for the signal descriptor (the ends of the workers, the stop signals), for the
// workers' pipes, for its lines to reach their reader, or for the next redraw of the progress
// line or the next try of a refused start. It never waits for its reader, so that it takes a
// signal at once whatever the reader does. The first stop signal takes every directory not
// taken yet, so that no run starts after it, and lets the runs going on finish; each further
// one is passed on to them.
#pragma once

#include <cstddef>
#include <string>

#include "batch/batch_report.h"
#include "batch/board.h"
#include "batch/line_output.h"
#include "batch/signals.h"
#include "batch/worker_pool.h"

namespace fluxcal::batch {

struct CoordinatorParts {
    RunBoard& board;
    SignalSource& signals;
    LineOutput& output;
    BatchReport& report;
    WorkerPool& pool;
};

class Coordinator {
  public:
    explicit Coordinator(const CoordinatorParts& parts) : parts_(parts) {}

    // Until every run has ended and no further one is to start.
    void run();
    // Waits for standard output to take the lines left: without end while the batch was not
    // stopped, until the reader has taken nothing for a second once it was; a signal that comes
    // during the wait ends it at once. The batch's status, with what was not written.
    int finish_output(int status);

  private:
    void take_signals();
    void stop(int signal_number);
    void wait_for_events();
    void keep_pace_with_reader();
    bool wait_for_reader(int timeout_ms);
    void give_up_output(std::string why);

    CoordinatorParts parts_;
    bool holding_back_ = false;
    int late_signal_ = 0;  // a signal taken while the batch waited for its reader at its end
    std::size_t lost_lines_ = 0;
    std::string lost_reason_;
};

}  // namespace fluxcal::batch
