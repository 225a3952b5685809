#include "files/channel.h"
#include "files/record_io.h"
#include "files/run_error.h"

namespace fluxcal {

std::string_view read_bytes(Connection& connection) {
    std::string_view bytes;
    if (const int error = read_window(connection.channel, bytes)) raise_system_error(error);
    return bytes;
}

void take_bytes(Connection& connection, std::size_t count) {
    connection.channel.logical_position += static_cast<std::int64_t>(count);
}

}  // namespace fluxcal
