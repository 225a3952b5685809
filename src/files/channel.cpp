// SPDX-License-Identifier: BSD-3-Clause
#include "files/channel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/run_place.h"
#include "files/run_watch.h"
#include "files/system_calls.h"

namespace fluxcal {

namespace {

// Moves the descriptor to the offset; the system's error number on failure, else 0.
int seek_to(const Channel& channel, std::int64_t offset, int whence, off_t& reached) {
    reached =
        retry_on_interrupt([&] { return file_calls::seek(channel.descriptor, offset, whence); });
    return reached < 0 ? errno : 0;
}

int seek_to(const Channel& channel, std::int64_t offset) {
    off_t reached;
    return seek_to(channel, offset, SEEK_SET, reached);
}

}  // namespace

Channel make_channel(int descriptor, bool pending_cut, bool may_be_terminal) {
    Channel channel;
    channel.descriptor = descriptor;
    channel.unbuffered = may_be_terminal && isatty(descriptor) == 1;
    channel.pending_cut = pending_cut;
    return channel;
}

FileIdentity identity_of(int descriptor) {
    struct stat status;
    if (retry_on_interrupt([&] { return file_calls::status_of(descriptor, &status); }) != 0) {
        return {};
    }
    return {.open = true,
            .device = static_cast<std::uint64_t>(status.st_dev),
            .inode = static_cast<std::uint64_t>(status.st_ino),
            .character_device = S_ISCHR(status.st_mode)};
}

// What went out on standard output, for a run's observer.
static void note_standard_output(const Channel& channel, const char* bytes, ssize_t count) {
    if (channel.descriptor != STDOUT_FILENO) return;
    if (const RunWatch* watch = run_watch(); watch != nullptr && watch->standard_output != nullptr)
        watch->standard_output(bytes, static_cast<std::size_t>(count));
}

int write_out(Channel& channel) {
    if (channel.dirty_count == 0) return 0;
    if (channel.system_position != channel.dirty_start) {
        if (const int error = seek_to(channel, channel.dirty_start)) return error;
        channel.system_position = channel.dirty_start;
    }
    const char* bytes = channel.buffer.get() + (channel.dirty_start - channel.window_start);
    while (channel.dirty_count > 0) {
        channel.written = true;
        const ssize_t count = retry_on_interrupt([&] {
            return file_calls::write_some(channel.descriptor, bytes,
                                          static_cast<std::size_t>(channel.dirty_count));
        });
        if (count < 0) return errno;
        if (count == 0) return EIO;  // a device that takes nothing would loop forever
        note_standard_output(channel, bytes, count);
        // A signal that comes while a pipe takes part of the bytes ends the write short rather
        // than failing it: the caller is asked then, as for an interrupted call.
        if (count < channel.dirty_count) repeat_or_stop_interrupted();
        // Bytes that went out are no longer dirty, so a later retry does not repeat them.
        bytes += count;
        channel.system_position += count;
        channel.dirty_start += count;
        channel.dirty_count -= count;
    }
    return 0;
}

// A buffer whose bytes are left as they are: every byte is written before it is read. Spelled
// out, since not every C++ library has make_unique_for_overwrite.
static std::unique_ptr<char[]> uninitialized_buffer(std::size_t size) {
    return std::unique_ptr<char[]>(new char[size]);
}

// A new window at the logical position, with the default buffer or one just big enough for a
// larger piece. The default buffer is kept when it is already held.
static void start_window(Channel& channel, std::int64_t piece_size) {
    const std::int64_t size = piece_size > default_buffer_size ? piece_size : default_buffer_size;
    if (channel.buffer_size != size) {
        channel.buffer.reset();
        channel.buffer = uninitialized_buffer(static_cast<std::size_t>(size));
        channel.buffer_size = size;
    }
    channel.window_start = channel.logical_position;
    channel.window_fill = 0;
}

static bool piece_fits(const Channel& channel, std::int64_t piece_size) {
    return channel.buffer && channel.logical_position >= channel.window_start &&
           channel.logical_position + piece_size <= channel.window_start + channel.buffer_size;
}

bool put_line_in_window(Channel& channel, std::string_view record) {
    const auto size = static_cast<std::int64_t>(record.size());
    if (channel.unbuffered || channel.buffer_size != default_buffer_size ||
        !piece_fits(channel, size + 1)) {
        return false;
    }
    if (channel.dirty_count == 0) channel.dirty_start = channel.logical_position;
    char* at = channel.buffer.get() + (channel.logical_position - channel.window_start);
    if (size > 0) std::memcpy(at, record.data(), record.size());
    at[size] = '\n';
    channel.dirty_count += size + 1;
    channel.logical_position += size + 1;
    const std::int64_t end = channel.logical_position - channel.window_start;
    if (end > channel.window_fill) channel.window_fill = end;
    return true;
}

int put_piece(Channel& channel, std::string_view piece) {
    const auto size = static_cast<std::int64_t>(piece.size());
    if (!piece_fits(channel, size)) {
        if (const int error = write_out(channel)) return error;
        start_window(channel, size);
    }
    if (channel.dirty_count == 0) channel.dirty_start = channel.logical_position;
    const std::int64_t offset = channel.logical_position - channel.window_start;
    if (size > 0) std::memcpy(channel.buffer.get() + offset, piece.data(), piece.size());
    channel.dirty_count += size;
    channel.logical_position += size;
    if (offset + size > channel.window_fill) channel.window_fill = offset + size;
    // A terminal sees every piece at once; a piece larger than the default buffer is not held.
    if (channel.unbuffered || channel.buffer_size > default_buffer_size) (void)write_out(channel);
    return 0;
}

// Reads the next window at the logical position into the default buffer.
static int fill_window(Channel& channel) {
    if (channel.buffer_size != default_buffer_size) {
        channel.buffer.reset();
        channel.buffer = uninitialized_buffer(default_buffer_size);
        channel.buffer_size = default_buffer_size;
    }
    if (channel.system_position != channel.logical_position) {
        if (const int error = seek_to(channel, channel.logical_position)) return error;
        channel.system_position = channel.logical_position;
    }
    const ssize_t count = retry_on_interrupt([&] {
        return file_calls::read_some(channel.descriptor, channel.buffer.get(), default_buffer_size);
    });
    if (count < 0) return errno;
    channel.window_start = channel.logical_position;
    channel.window_fill = count;
    channel.system_position += count;
    return 0;
}

int read_window(Channel& channel, std::string_view& bytes) {
    bytes = {};
    if (const int error = write_out(channel)) return error;
    if (unread_window(channel).empty()) {
        if (const int error = fill_window(channel)) return error;
    }
    bytes = unread_window(channel);
    return 0;
}

int cut_file(Channel& channel) {
    if (const int error = write_out(channel)) return error;
    if (retry_on_interrupt([&] {
            return file_calls::truncate_at(channel.descriptor, channel.logical_position);
        }) < 0) {
        return errno;
    }
    // Bytes the window held beyond the cut are no longer the file's.
    const std::int64_t kept = channel.logical_position - channel.window_start;
    if (channel.window_fill > kept) channel.window_fill = kept > 0 ? kept : 0;
    // A descriptor standing at the cut already stands at the file's new end.
    if (channel.system_position != channel.logical_position) {
        off_t end;
        if (const int error = seek_to(channel, 0, SEEK_END, end)) return error;
        channel.system_position = end;
    }
    channel.pending_cut = false;
    channel.cut_position = channel.logical_position;
    return 0;
}

int rewind_channel(Channel& channel) {
    if (const int error = write_out(channel)) return error;
    // With nothing dirty, the window holds the file's own bytes: from 0 on they are read again.
    if (channel.window_start != 0) channel.window_fill = 0;
    channel.window_start = 0;
    channel.logical_position = 0;
    channel.system_position = 0;
    channel.cut_position = -1;
    if (const int error = seek_to(channel, 0)) return error;
    // Descriptors 0 to 2 are never cut; any other file is cut again by its next record.
    channel.pending_cut = channel.descriptor > 2;
    return 0;
}

}  // namespace fluxcal
