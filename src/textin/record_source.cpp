// SPDX-License-Identifier: BSD-3-Clause
#include "textin/record_source.h"

#include <cstring>

#include <unistd.h>

#include <algorithm>

#include "files/record_io.h"
#include "files/run_error.h"
#include "files/system_calls.h"

namespace fluxcal {

namespace {

// Bytes up to and including the first line feed, or all of them when there is none.
std::size_t line_extent(std::string_view bytes, bool& ends_line) {
    const void* feed = std::memchr(bytes.data(), '\n', bytes.size());
    ends_line = feed != nullptr;
    if (!ends_line) return bytes.size();
    return static_cast<std::size_t>(static_cast<const char*>(feed) - bytes.data()) + 1;
}

void check_record_length(const Connection& connection, std::size_t length) {
    if (static_cast<std::int64_t>(length) > connection.record_limit) {
        raise_run_error(ErrorKind::record_too_long);
    }
}

// Only a carriage return right before the line feed belongs to the line end.
std::string_view without_line_end(std::string_view line, bool ends_line) {
    if (!ends_line) return line;
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

// A record inside the current window is a view of the channel's buffer, valid until the
// connection reads again; the reader drops it before that.
bool RecordSource::next_record(Connection& connection, std::string_view& record) {
    const std::string_view bytes = read_bytes(connection);
    if (bytes.empty()) return false;
    bool ends_line = false;
    const std::size_t extent = line_extent(bytes, ends_line);
    check_record_length(connection, extent);
    if (!ends_line) {
        record = collect_long_record(connection, bytes);
        return true;
    }
    record = without_line_end(bytes.substr(0, extent), true);
    take_bytes(connection, extent);
    return true;
}

// The record goes on past the window: its pieces are gathered until a line feed or the end of
// the file, the length checked as each piece comes in. Of a file that can be read again from a
// position (a regular file, or a device such as /dev/zero), only the first held_record_bytes are
// kept while the record's end is sought: one that proves too long then costs no more memory
// than that, and one within the limit is read again whole from its start. Of a pipe, every piece
// is kept, as it cannot be read again.
std::string_view RecordSource::collect_long_record(Connection& connection, std::string_view bytes) {
    long_record_.clear();
    const std::int64_t start = connection.channel.logical_position;
    // Asked only of a record that outgrows the held bytes, so that no other costs a system call.
    enum class ReadAgain { unknown, yes, no } read_again = ReadAgain::unknown;
    std::size_t length = 0;
    bool ends_line = false;
    while (!bytes.empty()) {
        const std::size_t extent = line_extent(bytes, ends_line);
        check_record_length(connection, length + extent);
        if (length + extent > held_record_bytes && read_again == ReadAgain::unknown)
            read_again = can_read_again(connection) ? ReadAgain::yes : ReadAgain::no;
        if (read_again != ReadAgain::yes || length + extent <= held_record_bytes)
            long_record_.append(bytes.substr(0, extent));
        length += extent;
        take_bytes(connection, extent);
        if (ends_line) break;
        bytes = read_bytes(connection);
    }
    if (long_record_.size() < length) read_record_again(connection, start, length);
    return without_line_end(long_record_, ends_line);
}

bool RecordSource::can_read_again(const Connection& connection) {
    return file_calls::seek(connection.channel.descriptor, 0, SEEK_CUR) >= 0;
}

// The record of the given length that starts at the position, read again into the held bytes.
void RecordSource::read_record_again(Connection& connection, std::int64_t start,
                                     std::size_t length) {
    const std::int64_t end = connection.channel.logical_position;
    long_record_.clear();
    long_record_.reserve(length);
    connection.channel.logical_position = start;
    while (long_record_.size() < length) {
        const std::string_view bytes = read_bytes(connection);
        if (bytes.empty()) break;  // the file was cut meanwhile: what is left of the record
        const std::size_t piece = std::min(bytes.size(), length - long_record_.size());
        long_record_.append(bytes.substr(0, piece));
        take_bytes(connection, piece);
    }
    connection.channel.logical_position = end;
}

}  // namespace fluxcal
