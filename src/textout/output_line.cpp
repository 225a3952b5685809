// SPDX-License-Identifier: BSD-3-Clause
#include "textout/output_line.h"

#include <algorithm>
#include <cstring>

#include "files/connection.h"
#include "files/run_error.h"

namespace fluxcal {

// Assembles one line of text in a buffer that is kept from line to line and replaced by a larger
// one on demand. Writes go in at the position, while the end mark records how far the line
// reaches. Growth frees the old buffer, so a view from finished() holds only until then.
std::int64_t grown_line_capacity(std::int64_t capacity, std::int64_t needed) {
    const std::int64_t doubled =
        capacity > record_length_limit / 2 ? record_length_limit : 2 * capacity;
    return std::max(doubled, needed);
}

void OutputLine::start() {
    if (!buffer_) reserve(initial_capacity);
    position_ = 0;
    end_mark_ = 0;
}

void OutputLine::require_room(std::int64_t count) const {
    // Subtracting from the limit keeps a huge count from overflowing the sum.
    if (count > record_length_limit - position_) {
        raise_run_error(ErrorKind::written_record_too_long);
    }
}

// The characters already held survive growth; a first buffer starts at the initial size.
void OutputLine::reserve(std::int64_t needed) {
    if (needed <= capacity_) return;
    std::int64_t capacity = capacity_ == 0 ? initial_capacity : capacity_;
    // One pass is enough, as the result is never below needed: 2000 grows to 4000 for 2001, to
    // 5000 for 5000.
    while (capacity < needed)
        capacity = grown_line_capacity(capacity, needed);
    auto grown = std::make_unique<char[]>(static_cast<std::size_t>(capacity));
    if (end_mark_ > 0) std::memcpy(grown.get(), buffer_.get(), static_cast<std::size_t>(end_mark_));
    buffer_ = std::move(grown);
    capacity_ = capacity;
}

void OutputLine::write(std::string_view characters) {
    const auto count = static_cast<std::int64_t>(characters.size());
    require_room(count);
    reserve(position_ + count);
    // After "ab" and a move of 3, writing "c" blanks offsets 2 to 4 and ends the line at 6.
    if (position_ > end_mark_) {
        std::memset(buffer_.get() + end_mark_, ' ',
                    static_cast<std::size_t>(position_ - end_mark_));
    }
    std::memcpy(buffer_.get() + position_, characters.data(), characters.size());
    position_ += count;
    end_mark_ = std::max(end_mark_, position_);
}

void OutputLine::move_right(std::int64_t count) {
    position_ = std::min(position_ + count, record_length_limit);
}

std::string_view OutputLine::finished() const {
    // A trailing move adds no blanks, since only write() fills gaps.
    return {buffer_.get(), static_cast<std::size_t>(end_mark_)};
}

namespace {

// Constant-initialised, so that reaching it costs no guard on every write step; each thread's
// run has its own, as every piece of a run's state (files/run_place.h).
constinit thread_local OutputLine the_output_line;

}  // namespace

OutputLine& current_output_line() {
    return the_output_line;
}

}  // namespace fluxcal
