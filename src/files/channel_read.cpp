/*
 * Serves bytes at the logical position from the window and refills it from the file once it is
 * used up.
 */
#include <unistd.h>

#include <cerrno>

#include "files/channel.h"

namespace fluxcal {

// Reads the next window at the logical position into the default buffer.
static int fill_window(Channel& channel) {
    if (channel.buffer_size != default_buffer_size) {
        channel.buffer.reset();
        channel.buffer = std::make_unique_for_overwrite<char[]>(default_buffer_size);
        channel.buffer_size = default_buffer_size;
    }
    // No seek when the descriptor is already there, so a pipe, which cannot seek, can still be
    // read in sequence.
    if (channel.system_position != channel.logical_position) {
        if (lseek(channel.descriptor, channel.logical_position, SEEK_SET) < 0) return errno;
        channel.system_position = channel.logical_position;
    }
    ssize_t count;
    do {
        count = read(channel.descriptor, channel.buffer.get(), default_buffer_size);
    } while (count < 0 && errno == EINTR);
    if (count < 0) return errno;
    channel.window_start = channel.logical_position;
    channel.window_fill = count;
    channel.system_position += count;
    return 0;
}

int read_window(Channel& channel, std::string_view& bytes) {
    bytes = {};
    // Dirty bytes go out first, because fill_window overwrites or replaces the buffer that holds
    // them.
    if (const int error = write_out(channel)) return error;
    if (unread_window(channel).empty()) {
        if (const int error = fill_window(channel)) return error;
    }
    // At the end of the file read gives 0, window_fill becomes 0 and this view is empty.
    bytes = unread_window(channel);
    return 0;
}

}  // namespace fluxcal
