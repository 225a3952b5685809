// SPDX-License-Identifier: BSD-3-Clause
// The batch's lines on standard output, written by a thread of their own, so that a reader that
// stops reading (a stuck pager, a full pipe, a terminal held with Ctrl-S) never holds up the
// batch: the lines wait in memory meanwhile. The thread calls nothing but the writes and the
// queue's lock, which only it and the batch take, so that a process the batch forks while it
// writes finds nothing half done.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <thread>

namespace fluxcal::batch {

class LineOutput {
  public:
    // Past this many bytes waiting, the batch takes no further directory until the reader has
    // caught up to half of it.
    static constexpr std::size_t waiting_limit = 65536;

    explicit LineOutput(int descriptor = 1);
    // The thread is waited for when it has nothing left to write, so that the batch leaves
    // neither it nor its descriptor behind; one still held in a write by a stuck reader is left
    // to end with the process.
    ~LineOutput();
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;

    // Readable after each text the thread has written: the batch's event loop watches it.
    // -1 when the system gave no thread; the lines are then written at once, in the batch.
    int written_descriptor() const;
    void take_written();

    // One whole line, or several, to be written in order.
    void write(std::string lines);
    std::size_t waiting_bytes() const;
    // The lines not written yet, the one being written included.
    std::size_t waiting_lines() const;
    // Gives up the lines still waiting (the batch ends with its reader stuck).
    void abandon();
    // The error of the first write that failed, or 0.
    int error() const;

  private:
    struct Queue;
    std::shared_ptr<Queue> queue_;
    std::thread thread_;
};

}  // namespace fluxcal::batch
