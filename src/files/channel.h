// Moving bytes between a channel's buffer and its descriptor. These functions report a failure
// by returning the system's error number (0 for success): whether a failure ends the run depends
// on the step that met it, so the caller decides.
#pragma once

#include <cstddef>
#include <string_view>

#include "files/connection.h"

namespace fluxcal {

// Makes a channel on an open descriptor: no buffer yet, both positions at 0.
Channel make_channel(int descriptor, bool pending_cut);

// Writes every dirty byte at its place in the file; afterwards none is dirty, or the error
// number is returned and the bytes not yet written stay dirty.
int write_out(Channel& channel);

// Appends one piece at the logical position. Fails only when making room for it fails; a failed
// immediate write-out of a terminal's piece leaves the bytes dirty for the next write-out.
int put_piece(Channel& channel, std::string_view piece);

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

// Writes out and drops the window, so that the next read starts from the file at position 0.
int rewind_channel(Channel& channel);

}  // namespace fluxcal
