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

// The event of written lines only wakes the batch's poll, which then looks at the queue itself:
// what its write or read gives is not needed (a count that cannot be added to is one the batch
// has yet to take, and a read that finds none leaves nothing to take).
void add_written_event(int event) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(event, &one, sizeof one);
}

void clear_written_event(int event) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t taken = read(event, &count, sizeof count);
}

}  // namespace

// Shared by the batch and the thread, so that a thread left in a write outlives the batch's
// output without touching freed memory. The thread neither allocates nor frees: the batch
// appends the texts and drops those written, so that a process forked while the thread writes
// inherits no allocator caught in the middle of a call.
struct LineOutput::Queue {
    int descriptor;
    int written_event = -1;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::string> texts;  // those before `next` are written, to be dropped
    std::size_t next = 0;           // the text the thread writes now, or next
    std::size_t waiting_bytes = 0;  // of the texts not written yet
    bool started = false;
    bool closing = false;
    int error = 0;

    ~Queue() {
        if (written_event >= 0) close(written_event);
    }

    // After a failed write, the lines go nowhere: the reader has gone or the device is full.
    void write_now(const std::string& lines) {
        if (error == 0 && !write_text(descriptor, lines)) error = errno;
    }

    void drop_written() {
        texts.erase(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(next));
        next = 0;
    }

    // The thread: each text in turn, until the batch closes the output.
    void write_all() {
        std::unique_lock<std::mutex> held(lock);
        started = true;
        changed.notify_all();
        for (;;) {
            changed.wait(held, [this] { return closing || next < texts.size(); });
            if (next == texts.size()) return;
            const std::string& lines = texts[next];  // appending keeps it in place
            const bool failed_before = error != 0;
            held.unlock();
            const bool written = failed_before || write_text(descriptor, lines);
            const int error_number = errno;
            held.lock();
            if (!written && error == 0) error = error_number;
            waiting_bytes -= std::min(waiting_bytes, lines.size());
            ++next;
            add_written_event(written_event);
        }
    }
};

LineOutput::LineOutput(int descriptor) : queue_(std::make_shared<Queue>()) {
    queue_->descriptor = descriptor;
    queue_->written_event = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (queue_->written_event < 0) return;
    try {
        thread_ = std::thread([queue = queue_] { queue->write_all(); });
    } catch (const std::system_error&) {
        close(queue_->written_event);
        queue_->written_event = -1;  // the lines are written at once
        return;
    }
    // The batch forks its workers only once the thread has started and waits for work.
    std::unique_lock<std::mutex> held(queue_->lock);
    queue_->changed.wait(held, [this] { return queue_->started; });
}

LineOutput::~LineOutput() {
    bool idle = false;
    {
        const std::lock_guard<std::mutex> held(queue_->lock);
        queue_->closing = true;
        idle = queue_->next == queue_->texts.size();
    }
    queue_->changed.notify_all();
    if (!thread_.joinable()) return;
    if (idle) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

int LineOutput::written_descriptor() const {
    return queue_->written_event;
}

void LineOutput::take_written() {
    if (queue_->written_event < 0) return;
    clear_written_event(queue_->written_event);
    const std::lock_guard<std::mutex> held(queue_->lock);
    queue_->drop_written();
}

void LineOutput::write(std::string lines) {
    if (queue_->written_event < 0) return queue_->write_now(lines);
    {
        const std::lock_guard<std::mutex> held(queue_->lock);
        queue_->drop_written();
        queue_->waiting_bytes += lines.size();
        queue_->texts.push_back(std::move(lines));
    }
    queue_->changed.notify_all();
}

std::size_t LineOutput::waiting_bytes() const {
    const std::lock_guard<std::mutex> held(queue_->lock);
    return queue_->waiting_bytes;
}

std::size_t LineOutput::waiting_lines() const {
    const std::lock_guard<std::mutex> held(queue_->lock);
    std::size_t count = 0;
    for (std::size_t at = queue_->next; at < queue_->texts.size(); ++at)
        count += lines_in(queue_->texts[at]);
    return count;
}

// The text being written stays, for the thread still reads it.
void LineOutput::abandon() {
    {
        const std::lock_guard<std::mutex> held(queue_->lock);
        const std::size_t kept = std::min(queue_->next + 1, queue_->texts.size());
        queue_->texts.resize(kept);
        queue_->closing = true;
    }
    queue_->changed.notify_all();
}

int LineOutput::error() const {
    const std::lock_guard<std::mutex> held(queue_->lock);
    return queue_->error;
}

}  // namespace fluxcal::batch
