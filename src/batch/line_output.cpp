// SPDX-License-Identifier: BSD-3-Clause
#include "batch/line_output.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "files/report_output.h"

namespace fluxcal::batch {

namespace {

std::size_t lines_in(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

// Shared by the batch and the thread, so that a thread left in a write outlives the batch's
// output without touching freed memory.
struct LineOutput::Queue {
    int descriptor;
    int written_event = -1;
    std::mutex lock;
    std::condition_variable more;
    std::deque<std::string> waiting;
    std::size_t waiting_bytes = 0;  // of waiting and of the text being written
    std::size_t writing_lines = 0;  // of the text being written
    bool closing = false;
    int error = 0;

    ~Queue() {
        if (written_event >= 0) close(written_event);
    }

    // After a failed write, the lines go nowhere: the reader has gone or the device is full.
    void write_now(const std::string& lines) {
        if (error == 0 && !write_text(descriptor, lines)) error = errno;
    }

    // The thread: each text in turn, until the batch closes the output.
    void write_all() {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            more.wait(held, [this] { return closing || !waiting.empty(); });
            if (waiting.empty()) return;
            const std::string lines = std::move(waiting.front());
            waiting.pop_front();
            writing_lines = lines_in(lines);
            const bool failed_before = error != 0;
            held.unlock();
            const bool written = failed_before || write_text(descriptor, lines);
            const int error_number = errno;
            held.lock();
            if (!written && error == 0) error = error_number;
            writing_lines = 0;
            waiting_bytes -= std::min(waiting_bytes, lines.size());
            const std::uint64_t one = 1;
            (void)::write(written_event, &one, sizeof one);
        }
    }
};

LineOutput::LineOutput(int descriptor) : queue_(std::make_shared<Queue>()) {
    queue_->descriptor = descriptor;
    queue_->written_event = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (queue_->written_event < 0) return;
    try {
        std::thread([queue = queue_] { queue->write_all(); }).detach();
    } catch (const std::system_error&) {
        close(queue_->written_event);
        queue_->written_event = -1;  // the lines are written at once
    }
}

LineOutput::~LineOutput() {
    {
        const std::lock_guard<std::mutex> held(queue_->lock);
        queue_->closing = true;
    }
    queue_->more.notify_one();
}

int LineOutput::written_descriptor() const {
    return queue_->written_event;
}

void LineOutput::take_written() {
    std::uint64_t count = 0;
    if (queue_->written_event >= 0) (void)read(queue_->written_event, &count, sizeof count);
}

void LineOutput::write(std::string lines) {
    if (queue_->written_event < 0) return queue_->write_now(lines);
    {
        const std::lock_guard<std::mutex> held(queue_->lock);
        queue_->waiting_bytes += lines.size();
        queue_->waiting.push_back(std::move(lines));
    }
    queue_->more.notify_one();
}

std::size_t LineOutput::waiting_bytes() const {
    const std::lock_guard<std::mutex> held(queue_->lock);
    return queue_->waiting_bytes;
}

std::size_t LineOutput::waiting_lines() const {
    const std::lock_guard<std::mutex> held(queue_->lock);
    std::size_t count = queue_->writing_lines;
    for (const std::string& lines : queue_->waiting)
        count += lines_in(lines);
    return count;
}

void LineOutput::abandon() {
    const std::lock_guard<std::mutex> held(queue_->lock);
    queue_->waiting.clear();
}

int LineOutput::error() const {
    const std::lock_guard<std::mutex> held(queue_->lock);
    return queue_->error;
}

}  // namespace fluxcal::batch
