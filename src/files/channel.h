// SPDX-License-Identifier: BSD-3-Clause
// Moving bytes between a channel's buffer and its descriptor. These functions report a failure
// by returning the system's error number (0 for success): whether a failure ends the run depends
// on the step that met it, so the caller decides.
#pragma once

#include <cstddef>
#include <string_view>

#include "files/connection.h"

namespace fluxcal {

// Makes a channel on an open descriptor: no buffer yet, both positions at 0. A descriptor known
// not to be a character device is no terminal, and is not asked.
Channel make_channel(int descriptor, bool pending_cut, bool may_be_terminal = true);

// What the descriptor refers to; not open when fstat fails.
FileIdentity identity_of(int descriptor);

// Whether the file's length is known to equal the logical position already: the last cut was
// made there and nothing has been put since.
inline bool cut_is_current(const Channel& channel) {
    return channel.cut_position == channel.logical_position && channel.dirty_count == 0;
}

// Whether the window holds bytes from the start of the file: the file is not empty.
inline bool window_holds_file_start(const Channel& channel) {
    return channel.buffer && channel.window_start == 0 && channel.window_fill > 0;
}

// Writes every dirty byte at its place in the file; afterwards none is dirty, or the error
// number is returned and the bytes not yet written stay dirty.
int write_out(Channel& channel);

// Appends one piece at the logical position. Fails only when making room for it fails; a failed
// immediate write-out of a terminal's piece leaves the bytes dirty for the next write-out.
int put_piece(Channel& channel, std::string_view piece);

// Where a line of up to size bytes, its line feed included, can be made in place at the logical
// position: in the held default buffer of a buffered channel that has the room and holds no
// bytes after the position. Null otherwise. Bytes stored there count only once committed.
inline char* line_room_in_window(Channel& channel, std::int64_t size) {
    const std::int64_t offset = channel.logical_position - channel.window_start;
    if (channel.unbuffered || channel.buffer_size != default_buffer_size || offset < 0 ||
        offset < channel.window_fill || offset + size > default_buffer_size) {
        return nullptr;
    }
    return channel.buffer.get() + offset;
}

// Takes the size bytes made at line_room_in_window as put: the same as putting them as pieces,
// without a write-out.
inline void commit_line_in_window(Channel& channel, std::int64_t size) {
    if (channel.dirty_count == 0) channel.dirty_start = channel.logical_position;
    channel.dirty_count += size;
    channel.logical_position += size;
    channel.window_fill = channel.logical_position - channel.window_start;
}

// A record and its line feed appended at once when both fit into the held default buffer of a
// buffered channel: the same as putting the two pieces, without a write-out. False otherwise,
// and nothing is put.
bool put_line_in_window(Channel& channel, std::string_view record);

// Writes out, truncates the file at the logical position and moves the descriptor to the end.
int cut_file(Channel& channel);

// The bytes of the window from the logical position on; empty when the window holds none.
inline std::string_view unread_window(const Channel& channel) {
    const std::int64_t offset = channel.logical_position - channel.window_start;
    if (!channel.buffer || offset < 0 || offset >= channel.window_fill) return {};
    return {channel.buffer.get() + offset, static_cast<std::size_t>(channel.window_fill - offset)};
}

// The bytes from the logical position to the end of the window, reading the next window from
// the file when the current one is used up. An empty result means the file has no more bytes.
int read_window(Channel& channel, std::string_view& bytes);

// Writes out and moves to position 0. A window that starts at 0 is kept, so that the next read
// takes its bytes again without reading them from the file; any other is dropped.
int rewind_channel(Channel& channel);

}  // namespace fluxcal
