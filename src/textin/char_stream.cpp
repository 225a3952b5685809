// SPDX-License-Identifier: BSD-3-Clause
#include "textin/char_stream.h"

#include "textin/read_observer.h"

namespace fluxcal {

void CharStream::start(Connection& connection) {
    connection_ = &connection;
    pending_ = no_char;
    file_ended_ = false;
    enter_next_record();
}

void CharStream::finish() {
    record_ = {};
    position_ = 0;
    pending_ = no_char;
    connection_ = nullptr;
    records_.release_long_record();
}

// Reading on finds no record when the file has no byte left; the connection is then past its
// end, and so is the stream for the rest of the step.
bool CharStream::enter_next_record() {
    position_ = 0;
    record_ended_ = false;
    if (!file_ended_ && records_.next_record(*connection_, record_)) {
        if (read_observer != nullptr) read_observer->record_entered(record_);
        return true;
    }
    record_ = {};
    file_ended_ = true;
    connection_->end_of_file = EndOfFile::past_end;
    return false;
}

// Called with the record's bytes used up: first its end mark, then the next record's first
// character.
int CharStream::cross_record_end() {
    if (file_ended_) return end_of_file_mark;
    if (!record_ended_) {
        record_ended_ = true;
        return end_of_record_mark;
    }
    if (!enter_next_record()) return end_of_file_mark;
    return get();
}

// Called with the record's bytes used up or a character given back: the marks go through get,
// and each record entered is searched in one run again.
int CharStream::skip_whitespace_across_records() {
    for (;;) {
        const int c = get();
        if (!is_whitespace(c)) return c;
        const int next = take_whitespace_in_record();
        if (next != no_char) return next;
    }
}

}  // namespace fluxcal
