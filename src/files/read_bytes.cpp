/*
 * Refills the connection's window from its channel and returns a view of the bytes; a failed read
 * ends in raise_system_error.
 */
#include "files/channel.h"
#include "files/record_io.h"
#include "files/run_error.h"

namespace fluxcal {

std::string_view read_bytes_from_file(Connection& connection) {
    std::string_view bytes;
    if (const int error = read_window(connection.channel, bytes)) raise_system_error(error);
    return bytes;
}

}  // namespace fluxcal
