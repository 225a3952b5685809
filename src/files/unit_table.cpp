#include "files/unit_table.h"

#include <unistd.h>

#include "files/channel.h"

namespace fluxcal {

namespace {

UnitTable table;

// The connection found last: a run's steps mostly name the unit of the step before.
Connection* last_found = nullptr;

}  // namespace

const UnitTable& unit_table() {
    return table;
}

Connection* find_unit(UnitNumber unit) {
    if (last_found != nullptr && last_found->unit == unit) return last_found;
    const auto found = table.find(unit);
    if (found == table.end()) return nullptr;
    last_found = found->second.get();
    return last_found;
}

Connection& connect_unit(std::unique_ptr<Connection> connection) {
    last_found = nullptr;
    auto& slot = table[connection->unit];
    slot = std::move(connection);
    return *slot;
}

std::unique_ptr<Connection> disconnect_unit(UnitNumber unit) {
    last_found = nullptr;
    const auto found = table.find(unit);
    if (found == table.end()) return nullptr;
    std::unique_ptr<Connection> connection = std::move(found->second);
    table.erase(found);
    return connection;
}

// The stream's identity serves every later open; a terminal is a character device, so nothing
// else is asked whether it is one.
static void preconnect(UnitNumber unit, int descriptor, EndOfFile end_of_file) {
    auto connection = std::make_unique<Connection>();
    connection->unit = unit;
    connection->identity = identity_of(descriptor);
    connection->identity_known = true;
    connection->channel = make_channel(descriptor, false, connection->identity.character_device);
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
    for (auto& [unit, connection] : table) {
        Channel& channel = connection->channel;
        if (channel.descriptor < 0) continue;
        (void)write_out(channel);
        if (channel.descriptor > 2) (void)close(channel.descriptor);
        channel.descriptor = -1;
        channel.dirty_count = 0;
    }
}

}  // namespace fluxcal
