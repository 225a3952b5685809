// SPDX-License-Identifier: BSD-3-Clause
// The line under construction: the buffer, position and end mark in which one write step
// assembles its line. Nothing of a line carries over to the next write step.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace fluxcal {

// The buffer size after growth: twice the size, or the record length limit once the size is
// more than half of it, and the room needed when that is more still.
std::int64_t grown_line_capacity(std::int64_t capacity, std::int64_t needed);

class OutputLine {
  public:
    static constexpr std::int64_t initial_capacity = 2000;

    // Position and end mark back to 0.
    void start();

    // Stores the characters at the position; blanks fill any gap a position move left before it.
    void write(std::string_view characters);

    // Moves the position right without writing; the end mark stays where it is.
    void move_right(std::int64_t count);

    // Raises the record-length run error unless count more characters fit after the position.
    void require_room(std::int64_t count) const;

    // Where up to count characters can be stored at the position as they are made, or null when
    // the buffer holds fewer than count after the position (write() then grows it). A place
    // given out lies within the record length limit, so storing there never overflows a line.
    char* place_at_position(std::int64_t count) {
        if (position_ != end_mark_ || capacity_ - position_ < count) return nullptr;
        return buffer_.get() + position_;
    }

    // Takes the count characters just stored at the place as written.
    void advance_over(std::int64_t count) {
        position_ += count;
        end_mark_ = position_;
    }

    std::string_view finished() const;
    std::int64_t position() const { return position_; }
    std::int64_t capacity() const { return capacity_; }

  private:
    void reserve(std::int64_t needed);

    std::unique_ptr<char[]> buffer_;
    std::int64_t capacity_ = 0;
    std::int64_t position_ = 0;
    std::int64_t end_mark_ = 0;
};

// The one line under construction of the thread's run; its write steps come one at a time.
OutputLine& current_output_line();

}  // namespace fluxcal
