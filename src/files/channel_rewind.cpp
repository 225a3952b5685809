#include <unistd.h>

#include <cerrno>

#include "files/channel.h"

namespace fluxcal {

int rewind_channel(Channel& channel) {
    if (const int error = write_out(channel)) return error;
    channel.logical_position = 0;
    channel.system_position = 0;
    channel.window_start = 0;
    channel.window_fill = 0;
    if (lseek(channel.descriptor, 0, SEEK_SET) < 0) return errno;
    // Descriptors 0 to 2 are never cut; any other file is cut again by its next record.
    channel.pending_cut = channel.descriptor > 2;
    return 0;
}

}  // namespace fluxcal
