// SPDX-License-Identifier: BSD-3-Clause
// The batch's workers as the batch sees them: making them (and, for one killed from outside,
// another in its place), reading what they tell, reaping them by their process ids, and
// accounting for the run of one that ended without telling.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/batch_report.h"
#include "batch/board.h"
#include "batch/dir_names.h"
#include "batch/messages.h"
#include "batch/run_hook.h"
#include "batch/signals.h"

namespace fluxcal::batch {

// The places on the board for the workers of `jobs` runs at once and those made in place of
// the killed.
std::size_t worker_slots(std::size_t jobs);

struct PoolSetup {
    const DirNames* dirs;
    RunBoard* board;
    const SignalSource* signals;
    int null_input;
    const RunHook* run_hook;             // what each run adds, or null
    std::vector<int> closed_in_workers;  // the batch's own descriptors no worker keeps
    std::size_t jobs;
};

class WorkerPool {
  public:
    WorkerPool(const PoolSetup& setup, BatchReport& report);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Workers while there is work for more: as many as the jobs (never more than the
    // directories), one in place of each killed; when none is left and none can be made, the
    // directories not taken fail with the reason.
    void start_workers();
    std::size_t live() const;
    // A byte to every worker that still reads its requests.
    void request_all(unsigned char request);
    // The workers' readies read since the signals were last taken are answered after them.
    void answer_ready_workers();

    // The workers' pipes, to be watched from `watched[first]` on, and what came through them.
    void watch(std::vector<pollfd>& watched) const;
    void read_pipes(const std::vector<pollfd>& watched, std::size_t first);
    // Reaps the workers that ended, each by its process id: on SIGCHLD all of them, else those
    // whose pipes have ended, whose SIGCHLD may never come when a wait failed.
    void reap(bool ended_only = false);
    // How long the batch may wait for events before the pool must look again (a refused start
    // to try again, a worker whose end the system has not told yet); -1 for no limit.
    int timeout_ms() const;

  private:
    struct Worker;

    bool start_worker_process();
    bool refused(int error_number);
    void fail_unclaimed();
    void read_messages(Worker& worker);
    static bool gives_up_waiting(Worker& worker, int error_number);
    void reaped(Worker& worker, int wait_status, int error_number);
    void account_for_end(const Worker& worker);
    static std::string end_text(const Worker& worker);
    std::size_t most_workers() const;

    PoolSetup setup_;
    BatchReport& report_;
    std::vector<Worker> workers_;
    int start_refusals_ = 0;
    std::int64_t retry_at_ns_ = 0;
    std::string why_none_started_;  // why the last worker could not be made, or how it ended
};

}  // namespace fluxcal::batch
