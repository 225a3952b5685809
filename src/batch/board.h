// SPDX-License-Identifier: BSD-3-Clause
// The board in memory shared by the batch and its workers: from it each worker takes the next
// directory itself, and on it each marks the runs that succeeded; the batch marks the others.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>

namespace fluxcal::batch {

// Failures of the batch itself, with the sysexits convention's statuses.
inline constexpr int status_cannot_enter = 66;   // the directory cannot be opened
inline constexpr int status_cannot_start = 71;   // no process for the run, or no signal descriptor
inline constexpr int status_cannot_create = 73;  // fluxcal.log, or the list of the directories left
// A run ended by a signal, and a batch stopped by one, are shown as a shell shows them.
inline constexpr int signal_status_base = 128;

// A start the system refuses for want of processes, memory or descriptors (a worker's or a
// run's) is tried again after a pause that doubles with each refusal; while nothing of the batch
// is going, the start fails for good after the last of these tries. The pause after 0 refusals
// serves a run short of descriptors, which the end of another run gives back.
inline constexpr int start_tries = 8;
constexpr int retry_pause_ms(int refusals) {
    return 10 << (refusals < start_tries ? refusals : start_tries);
}

// What became of a directory of the list.
enum class Outcome : unsigned { not_run, succeeded, failed, killed };

// A mapping of anonymous memory shared with the processes forked after it was made: a worker
// takes the directories from it in the order of the list, one at a time, so that the batch
// hands out no work and a worker starts its next run as soon as its last one ended. Every field
// is a word the processor updates in place (no field of one byte, which not every processor
// updates alone).
class RunBoard {
  public:
    RunBoard(std::size_t directories, std::size_t workers);
    ~RunBoard();
    RunBoard(const RunBoard&) = delete;
    RunBoard& operator=(const RunBoard&) = delete;

    // False, with errno set, when the system gave no memory or has no atomic words that work
    // between processes; the batch then cannot run.
    bool ready() const { return head_ != nullptr; }

    // The index of the next directory, or one past the last when none is left.
    std::size_t claim();
    // The directories no worker has taken yet.
    std::size_t unclaimed() const;

    // Takes every directory not taken yet at once, so that no worker takes any after it: returns
    // the first of them (they run to the end of the list).
    std::size_t stop();
    bool stopped() const { return head_->stopped.load() != 0; }

    // The runs going on in all the workers: a refused start is tried again while one of them may
    // still end and give back what the system is short of.
    void run_started() { head_->running.fetch_add(1); }
    void run_ended() { head_->running.fetch_sub(1); }
    bool runs_going() const { return head_->running.load() != 0; }

    void mark(std::size_t index, Outcome outcome);
    Outcome outcome(std::size_t index) const { return Outcome{outcomes_[index].load()}; }
    std::size_t succeeded_count() const { return head_->succeeded.load(); }

    // The directory a worker holds, from its claim until the batch has the run's outcome, so
    // that the batch can account for the run of a worker that was killed.
    static constexpr std::size_t none = ~std::size_t{0};
    void hold(std::size_t worker, std::size_t index) { held_[worker].store(index); }
    std::size_t held(std::size_t worker) const { return held_[worker].load(); }

  private:
    struct Head {
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> succeeded{0};
        std::atomic<std::size_t> running{0};
        std::atomic<std::size_t> stopped{0};
    };

    std::size_t directories_;
    std::size_t bytes_ = 0;
    Head* head_ = nullptr;
    std::atomic<std::size_t>* held_ = nullptr;
    std::atomic<unsigned>* outcomes_ = nullptr;
};

}  // namespace fluxcal::batch
