// SPDX-License-Identifier: BSD-3-Clause
// The open, rewind and close steps on numbered units. A failure raises a run error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "files/connection.h"
#include "files/run_place.h"

namespace fluxcal {

// Whether an open makes a missing file: the run's status unknown does; a caller that only reads
// an existing file may ask for the open to fail instead (as the system's ENOENT).
enum class MissingFile { create, fail };

// Opens with status unknown: the named file is created when missing and never truncated here.
// The name is given with its whole declared length; its trailing blanks are not part of the path.
// Under a confined or library policy (run_place.h) a file the policy does not take is refused.
void open_unit(UnitNumber unit, std::string_view name, MissingFile missing = MissingFile::create,
               FileRole role = FileRole::input);

// Positions the unit at its first record; pending output reaches the file first.
void rewind_unit(UnitNumber unit);

// Writes out and disconnects the unit; the file stays on disk.
void close_unit(UnitNumber unit);

// Closes every unit, as the normal end of a run does.
void close_all_units();

// Called before the first read from a named pipe that the open held for reading and writing:
// the run keeps only a read-only end, so that it sees the end of the data once the producer
// closes its own end (holding a write end, it would wait for more data forever).
void read_named_pipe_alone(Connection& connection);

// Longest path the open accepts; a longer one fails as a file that does not exist.
inline constexpr std::size_t max_path_length = 4095;

// The name without its trailing blanks; leading blanks and all other characters stay.
std::string path_from_name(std::string_view name);

// The directory whose permissions decide for a path that does not exist: the text before the
// last slash, or "." when there is none.
std::string directory_of(const std::string& path);

// Read-write when both reading and writing are permitted or neither is; otherwise the one that
// is. A path that does not exist is judged by the permissions of its directory.
AccessMode choose_access_mode(const std::string& path);

}  // namespace fluxcal
