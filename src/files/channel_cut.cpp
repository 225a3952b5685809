/*
 * Cuts the file at the logical position once the dirty bytes are written.
 */
#include <unistd.h>

#include <cerrno>

#include "files/channel.h"

namespace fluxcal {

int cut_file(Channel& channel) {
    if (const int error = write_out(channel)) return error;
    if (ftruncate(channel.descriptor, channel.logical_position) < 0) return errno;
    // ftruncate leaves the descriptor's offset unmoved, hence this seek.
    const off_t end = lseek(channel.descriptor, 0, SEEK_END);
    if (end < 0) return errno;
    channel.system_position = end;
    channel.pending_cut = false;
    return 0;
}

}  // namespace fluxcal
