// SPDX-License-Identifier: BSD-3-Clause
// What a worker tells the batch through its pipe: that it is ready to take a directory, which it
// does only once the batch has answered, or that a run failed, which the batch writes a line
// for. The batch decodes the bytes as they come, whatever share of a message each read brings,
// and takes nothing from them that could lead it outside its list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fluxcal::batch {

struct RunFailure {
    std::size_t index = 0;
    int status = 0;
    // The directory belongs to those left (--rest): its run was ended by a signal the batch
    // passed on, or by the end of the batch's process that started it, or its end is unknown.
    bool killed = false;
    std::string text;  // what follows "'dir': status N" on the line
};

enum class Note : unsigned char { failure, ready };

// The longest text a message may carry: a failure's text is a line.
inline constexpr std::size_t longest_failure_text = 65536;

// The bytes of one message; a ready carries no failure.
std::string encoded(Note note, const RunFailure& failure = {});

// Each writes one message to the pipe; false, with errno set, when the pipe refused.
bool send_ready(int pipe);
bool send_failure(int pipe, const RunFailure& failure);

// The messages of one worker's pipe as they arrive.
class MessageReader {
  public:
    // `directories`: the length of the list, which every index must lie within.
    explicit MessageReader(std::size_t directories) : directories_(directories) {}
    // Appends what was read; the messages complete so far are taken with next().
    void add(std::string_view bytes);
    // The next complete message, its kind and for a failure the failure; false when none is
    // complete yet, or the bytes are no message.
    bool next(Note& note, RunFailure& failure);
    // The bytes broke the form of a message: nothing more is taken from them.
    bool broken() const { return broken_; }

  private:
    std::size_t directories_;
    std::string pending_;
    std::size_t taken_ = 0;  // the bytes of pending_ already decoded
    bool broken_ = false;
};

}  // namespace fluxcal::batch
