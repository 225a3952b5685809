// SPDX-License-Identifier: BSD-3-Clause
// The characters of a read step: the bytes of the current record, then its end-of-record mark,
// then the next record, read from the file only when its first character is wanted. One
// character can be given back.
#pragma once

#include <string>
#include <string_view>

#include "files/connection.h"
#include "textin/char_class.h"
#include "textin/record_source.h"

namespace fluxcal {

class CharStream {
  public:
    // Starts on the connection's next record; with none left the stream sees end of file.
    void start(Connection& connection);

    // Drops the record and the character given back; the channel stays after the record.
    void finish();

    int get() {
        if (pending_ != no_char) {
            const int c = pending_;
            pending_ = no_char;
            return c;
        }
        if (position_ < record_.size()) return static_cast<unsigned char>(record_[position_++]);
        return cross_record_end();
    }

    // The character just taken is seen again by the next get. A byte taken is always the one
    // just before the position, so the position steps back over it; only the two marks are held.
    void give_back(int c) {
        if (c < end_of_record_mark) {
            --position_;
        } else {
            pending_ = c;
        }
    }

    // Takes whitespace across any number of records; returns the first other character, taken.
    int skip_whitespace() {
        const int c = take_whitespace_in_record();
        return c != no_char ? c : skip_whitespace_across_records();
    }

    // The untaken bytes of the current record; empty while a character is given back, so that
    // what it shows is always what the next gets would return.
    std::string_view rest_of_record() const {
        if (pending_ != no_char) return {};
        return {record_.data() + position_, record_.size() - position_};
    }

    // Takes count bytes of rest_of_record().
    void advance(std::size_t count) { position_ += count; }

    // The byte of the current record the next get takes (from 0); its length at its end.
    std::size_t column() const { return position_; }

    // Takes the digits that follow within the current record and appends them to out, as many
    // single gets would; a character given back stops it at once.
    void take_digits(std::string& out) {
        if (pending_ != no_char) return;
        const char* const start = record_.data() + position_;
        const std::size_t left = record_.size() - position_;
        std::size_t count = 0;
        while (count < left && static_cast<unsigned char>(start[count] - '0') < 10)
            ++count;
        out.append(start, count);
        position_ += count;
    }

  private:
    static constexpr int no_char = -1;

    int cross_record_end();
    int skip_whitespace_across_records();

    // Takes the record's whitespace bytes from the position on and returns the first other
    // byte, taken; no_char when the bytes run out first or a character is given back. The
    // position is kept in a local meanwhile, since a store through it might alias the bytes.
    int take_whitespace_in_record() {
        if (pending_ != no_char) return no_char;
        const char* const bytes = record_.data();
        const std::size_t size = record_.size();
        for (std::size_t at = position_; at < size;) {
            const int c = static_cast<unsigned char>(bytes[at++]);
            if (!is_whitespace(c)) {
                position_ = at;
                return c;
            }
        }
        position_ = size;
        return no_char;
    }
    bool enter_next_record();

    Connection* connection_ = nullptr;
    RecordSource records_;
    std::string_view record_;
    std::size_t position_ = 0;
    bool record_ended_ = false;  // its end-of-record mark has been taken
    bool file_ended_ = false;    // no further record: every get sees end of file
    int pending_ = no_char;
};

}  // namespace fluxcal
