// SPDX-License-Identifier: BSD-3-Clause
// What the batch's processes share: the board in memory shared by the batch and its workers, from
// which each worker takes the next directory itself and on which it marks the runs that
// succeeded, and the messages in which a worker tells the batch of a run that failed.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/atomic_in_place.h"

namespace fluxcal::batch {

// Failures of the batch itself, with the sysexits convention's statuses.
inline constexpr int status_cannot_enter = 66;   // the directory cannot be opened
inline constexpr int status_cannot_start = 71;   // no process for the run, or no signal descriptor
inline constexpr int status_cannot_create = 73;  // fluxcal.log, or the list of the directories left
// A run ended by a signal, and a batch stopped by one, are shown as a shell shows them.
inline constexpr int signal_status_base = 128;

// A start the system refuses for want of processes or memory (a worker's or a run's fork) is
// tried again after a pause that doubles with each refusal; while nothing of the batch is going,
// the start fails for good after the last of these tries. The pause after 0 refusals serves a
// run short of descriptors, which the end of another run gives back.
inline constexpr int start_tries = 8;
constexpr int retry_pause_ms(int refusals) {
    return 10 << (refusals < start_tries ? refusals : start_tries);
}

// Shared between processes, so every field must be an atomic updated in place. A flag is a
// 32-bit word, which every target updates in place (a byte is not on riscv64).
using BoardFlag = std::uint32_t;
static_assert(atomic_in_place<std::size_t> && atomic_in_place<BoardFlag>);

// A mapping of anonymous memory shared with the processes forked after it was made: a worker
// takes the directories from it in the order of the list, one at a time, so that the batch
// hands out no work and a worker starts its next run as soon as its last one ended.
class RunBoard {
  public:
    RunBoard(std::size_t directories, std::size_t workers);
    ~RunBoard();
    RunBoard(const RunBoard&) = delete;
    RunBoard& operator=(const RunBoard&) = delete;

    // False when the system gave no memory; the batch then cannot run.
    bool ready() const { return head_ != nullptr; }

    // The index of the next directory, or one past the last when none is left.
    std::size_t claim();
    // The directories no worker has taken yet.
    std::size_t unclaimed() const;

    // After a stop no worker takes a further directory.
    void stop() { head_->stopped.store(1); }
    bool stopped() const { return head_->stopped.load() != 0; }

    // The runs going on in all the workers: a refused fork is tried again while one of them may
    // still end and give back what the system is short of.
    void run_started() { head_->running.fetch_add(1); }
    void run_ended() { head_->running.fetch_sub(1); }
    bool runs_going() const { return head_->running.load() != 0; }

    // The count of the batch's waits for events: odd while it sleeps in one.
    void wait_begins() { head_->waits.fetch_add(1); }
    void wait_ends() { head_->waits.fetch_add(1); }
    std::size_t waits() const { return head_->waits.load(); }

    void mark_succeeded(std::size_t index);
    bool succeeded(std::size_t index) const { return succeeded_[index].load() != 0; }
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
        std::atomic<std::size_t> waits{0};
        std::atomic<BoardFlag> stopped{0};
    };

    std::size_t directories_;
    std::size_t bytes_ = 0;
    Head* head_ = nullptr;
    std::atomic<std::size_t>* held_ = nullptr;
    std::atomic<BoardFlag>* succeeded_ = nullptr;
};

// A run that failed, as a worker tells the batch: the batch writes its line.
struct RunFailure {
    std::size_t index = 0;
    int status = 0;
    bool killed = false;  // ended by a signal the batch passed on
    std::string text;     // what follows "'dir': status N" on the line
};

// What a worker tells the batch through its pipe: that it is ready to take a directory, which it
// does only once the batch has answered, or that a run failed.
enum class Note { ready, failure };

// Each writes one message to the pipe; false, with errno set, when the pipe refused.
bool send_ready(int pipe);
bool send_failure(int pipe, const RunFailure& failure);

// The messages of one worker's pipe as they arrive, whatever share of one each read brings.
class NoteReader {
  public:
    // Appends what was read; the messages complete so far are taken with next().
    void add(std::string_view bytes) { pending_.append(bytes); }
    // The next complete message: its kind, and for a failure the failure.
    bool next(Note& note, RunFailure& failure);

  private:
    std::string pending_;
};

// The batch's answers and requests to a worker, a byte each: go and take a directory, stop (the
// batch is stopping: take none), or a signal number to pass on to the run.
inline constexpr unsigned char request_go = 255;
inline constexpr unsigned char request_stop = 0;

}  // namespace fluxcal::batch
