// SPDX-License-Identifier: BSD-3-Clause
// Cuts a connection's bytes into records: up to a line feed, without it and without a carriage
// return just before it; the bytes after the last line feed are one more record.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "files/connection.h"

namespace fluxcal {

// Buffers of the reader up to this size are kept from step to step; larger ones, grown for one
// long record or value, are given back when their step ends.
inline constexpr std::size_t kept_buffer_capacity = 1 << 20;

// Of a record that spans windows of a file that can be read again, at most this many bytes are
// held while its end is sought (see RecordSource::collect_long_record).
inline constexpr std::size_t held_record_bytes = 1 << 20;

// The extent of the record that starts the bytes, given that their first from bytes hold no
// line feed: up to and including its line feed, or 0 when the bytes hold none after them.
inline std::size_t record_extent(std::string_view bytes, std::size_t from) {
    if (from < bytes.size() && bytes[from] == '\n') return from + 1;
    const std::string_view rest = bytes.substr(from);
    const void* feed = rest.empty() ? nullptr : std::memchr(rest.data(), '\n', rest.size());
    if (feed == nullptr) return 0;
    return static_cast<std::size_t>(static_cast<const char*>(feed) - bytes.data()) + 1;
}

class RecordSource {
  public:
    // The next record of the connection, or false when the file has no further byte. Fails the
    // step when the record with its line end exceeds the connection's record length limit.
    bool next_record(Connection& connection, std::string_view& record);

    // Gives back the memory of a long record once its step is over; room for ordinary records
    // is kept from step to step.
    void release_long_record() {
        if (long_record_.capacity() > kept_buffer_capacity) std::string().swap(long_record_);
    }

  private:
    std::string_view collect_long_record(Connection& connection, std::string_view bytes);
    static bool can_read_again(const Connection& connection);
    void read_record_again(Connection& connection, std::int64_t start, std::size_t length);

    // Holds a record only when it spans more than one read window; a record inside one window
    // is seen where the channel holds it.
    std::string long_record_;
};

}  // namespace fluxcal
