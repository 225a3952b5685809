// SPDX-License-Identifier: BSD-3-Clause
// A connected unit and the buffered byte path to its file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace fluxcal {

using UnitNumber = std::int64_t;

// The units the standard streams are connected to before the first step.
inline constexpr UnitNumber standard_input_unit = 5;
inline constexpr UnitNumber standard_output_unit = 6;
inline constexpr UnitNumber standard_error_unit = 0;

enum class AccessMode { read_only, write_only, read_write };

enum class EndOfFile { not_at_end, at_end, past_end };

// Every connection carries records of at most this many characters.
inline constexpr std::int64_t record_length_limit = 1000000000;

// Size of the buffer a channel normally holds; one larger piece gets a buffer of its own size.
inline constexpr std::int64_t default_buffer_size = 16384;

// The bytes between the file and the steps. The buffer holds the window of the file that starts
// at window_start; the dirty bytes are one contiguous run inside it, not yet written.
struct Channel {
    int descriptor = -1;
    std::unique_ptr<char[]> buffer;
    std::int64_t buffer_size = 0;  // 0 while no buffer is held
    std::int64_t window_start = 0;
    std::int64_t window_fill = 0;
    std::int64_t logical_position = 0;
    std::int64_t system_position = 0;
    std::int64_t dirty_start = 0;
    std::int64_t dirty_count = 0;
    bool unbuffered = false;   // a terminal: every piece goes out at once
    bool pending_cut = false;  // the next record cuts off the file's older content
    bool written = false;      // a write has gone to the descriptor, so its close must succeed
    // The logical position at which the last cut left the end of the file, with the descriptor
    // there; -1 when unknown. Every put moves the logical position past it.
    std::int64_t cut_position = -1;
};

// The file a descriptor refers to, as fstat saw it.
struct FileIdentity {
    bool open = false;  // false when the descriptor refers to nothing
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool character_device = false;
};

struct Connection {
    UnitNumber unit = 0;
    Channel channel;
    AccessMode access = AccessMode::read_write;
    std::int64_t record_limit = record_length_limit;
    EndOfFile end_of_file = EndOfFile::not_at_end;
    std::string name;  // as the open step gave it, trailing blanks included; empty for std streams
    // Looked up once for a standard stream when it is connected; the run never points
    // descriptors 0 to 2 anywhere else while they are (an open that is handed one of them moves
    // the file away at once). Not kept for files, which are looked up when they are needed.
    bool identity_known = false;
    FileIdentity identity;
    // A named pipe opened for reading and writing: before its first read the run gives up its
    // own write end (see read_named_pipe_alone), else the producer's end of data is never seen.
    bool pipe_held_read_write = false;
};

}  // namespace fluxcal
