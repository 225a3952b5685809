#include "files/unit_table.h"

#include <unistd.h>

#include "files/channel.h"

namespace fluxcal {

UnitTable& unit_table() {
    static UnitTable table;
    return table;
}

Connection* find_unit(UnitNumber unit) {
    const auto found = unit_table().find(unit);
    return found == unit_table().end() ? nullptr : found->second.get();
}

Connection& connect_unit(std::unique_ptr<Connection> connection) {
    auto& slot = unit_table()[connection->unit];
    slot = std::move(connection);
    return *slot;
}

static void preconnect(UnitNumber unit, int descriptor, EndOfFile end_of_file) {
    auto connection = std::make_unique<Connection>();
    connection->unit = unit;
    connection->channel = make_channel(descriptor, false);
    connection->access = AccessMode::read_write;
    connection->end_of_file = end_of_file;
    connect_unit(std::move(connection));
}

void preconnect_standard_streams() {
    preconnect(standard_input_unit, STDIN_FILENO, EndOfFile::not_at_end);
    preconnect(standard_output_unit, STDOUT_FILENO, EndOfFile::at_end);
    preconnect(standard_error_unit, STDERR_FILENO, EndOfFile::at_end);
}

void close_all_units_quietly() {
    for (auto& [unit, connection] : unit_table()) {
        Channel& channel = connection->channel;
        if (channel.descriptor < 0) continue;
        (void)write_out(channel);
        if (channel.descriptor > 2) (void)close(channel.descriptor);
        channel.descriptor = -1;
        channel.dirty_count = 0;
    }
}

}  // namespace fluxcal
