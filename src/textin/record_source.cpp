// SPDX-License-Identifier: BSD-3-Clause
#include "textin/record_source.h"

#include <cstring>

#include "files/record_io.h"
#include "files/run_error.h"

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
// the file, the length checked as each piece comes in.
std::string_view RecordSource::collect_long_record(Connection& connection, std::string_view bytes) {
    long_record_.clear();
    bool ends_line = false;
    while (!bytes.empty()) {
        const std::size_t extent = line_extent(bytes, ends_line);
        check_record_length(connection, long_record_.size() + extent);
        long_record_.append(bytes.substr(0, extent));
        take_bytes(connection, extent);
        if (ends_line) break;
        bytes = read_bytes(connection);
    }
    return without_line_end(long_record_, ends_line);
}

}  // namespace fluxcal
