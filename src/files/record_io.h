// SPDX-License-Identifier: BSD-3-Clause
// Records between the steps and a connection: the writers hand over finished lines, the reader
// takes the file's bytes.
#pragma once

#include <cstddef>
#include <string_view>

#include "files/channel.h"
#include "files/connection.h"

namespace fluxcal {

// Appends the record and its line feed. The first record after an open or a rewind cuts off
// whatever the file held beyond it.
void put_record(Connection& connection, std::string_view record);

// Where a write step that is one record and nothing else can make that record and its line
// feed in place, up to size bytes: no cut is pending and the connection is at its end, so
// put_record would only append and end_write_step would do nothing. Null otherwise, and the
// step takes put_record and end_write_step.
inline char* record_room_in_window(Connection& connection, std::int64_t size) {
    if (connection.channel.pending_cut || connection.end_of_file != EndOfFile::at_end) {
        return nullptr;
    }
    return line_room_in_window(connection.channel, size);
}

// Closes a write step: a connection not yet at its end is cut at the logical position, so that
// from then on the file holds exactly the records written.
void end_write_step(Connection& connection);

// The slow path of read_bytes: writes out buffered output, then reads the next window.
std::string_view read_bytes_from_file(Connection& connection);

// The unread bytes of the current window, read from the file when the window is used up; empty
// at the end of the file. Buffered output is written out first. While the window still holds
// unread bytes and nothing waits to be written, that is just a view of them.
inline std::string_view read_bytes(Connection& connection) {
    if (connection.channel.dirty_count == 0) {
        const std::string_view bytes = unread_window(connection.channel);
        if (!bytes.empty()) return bytes;
    }
    return read_bytes_from_file(connection);
}

// Marks the first count bytes of the last read_bytes result as taken.
inline void take_bytes(Connection& connection, std::size_t count) {
    connection.channel.logical_position += static_cast<std::int64_t>(count);
}

}  // namespace fluxcal
