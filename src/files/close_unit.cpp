#include <unistd.h>

#include <cerrno>

#include "files/channel.h"
#include "files/run_error.h"
#include "files/unit_operations.h"
#include "files/unit_table.h"

namespace fluxcal {

namespace {

// Writes out, releases the buffer and closes the descriptor of a file (the standard streams stay
// open). Returns the first failure that loses data: a write-out, or the close of a descriptor
// that was written to (a file system may report a failed write only there).
int release_channel(Channel& channel) {
    int error = write_out(channel);
    channel.buffer.reset();
    if (channel.descriptor > 2 && close(channel.descriptor) != 0 && channel.written && error == 0) {
        error = errno;
    }
    channel.descriptor = -1;
    return error;
}

}  // namespace

void close_unit(UnitNumber unit) {
    std::unique_ptr<Connection> connection = disconnect_unit(unit);
    if (connection == nullptr) return;
    // The unit is disconnected before a failure is reported, so the report does not retry it.
    const int error = release_channel(connection->channel);
    connection.reset();
    if (error != 0) raise_system_error(error);
}

void close_all_units() {
    while (!unit_table().empty())
        close_unit(unit_table().begin()->first);
}

}  // namespace fluxcal
