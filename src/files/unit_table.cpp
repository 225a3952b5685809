// SPDX-License-Identifier: BSD-3-Clause
#include "files/unit_table.h"

#include <unistd.h>

#include <array>
#include <atomic>

#include "files/atomic_in_place.h"
#include "files/channel.h"
#include "files/run_error.h"
#include "files/run_watch.h"
#include "files/system_calls.h"

namespace fluxcal {

namespace {

// A slot is free while its connection pointer is null. The unit number beside it is read only
// by lookups, never by the signal's walk, which takes the unit from the connection itself.
struct UnitSlot {
    UnitNumber unit = 0;
    std::atomic<Connection*> connection{nullptr};
};

// A signal handler may read a slot only if setting and clearing it is one indivisible store.
static_assert(atomic_in_place<Connection*>);

// Each thread's own table (run_place.h): a run's units are seen by no other thread. The signal
// report's walk runs on the thread whose step raised the signal, so it walks that run's table.
thread_local std::array<UnitSlot, unit_slot_count> slots;

// The slot found last: a run's steps mostly name the unit of the step before. A lookup checks
// the slot's connection again, so a slot freed since can never be taken for the unit. Null until
// the thread's first lookup finds a unit.
thread_local UnitSlot* last_found = nullptr;

UnitSlot* slot_of(UnitNumber unit) {
    for (UnitSlot& slot : slots) {
        if (slot.unit == unit && slot.connection.load(std::memory_order_relaxed) != nullptr) {
            last_found = &slot;
            return &slot;
        }
    }
    return nullptr;
}

UnitSlot* free_slot() {
    for (UnitSlot& slot : slots) {
        if (slot.connection.load(std::memory_order_relaxed) == nullptr) return &slot;
    }
    return nullptr;
}

}  // namespace

Connection* find_unit(UnitNumber unit) {
    if (const UnitSlot* last = last_found; last != nullptr && last->unit == unit) {
        if (Connection* cached = last->connection.load(std::memory_order_relaxed)) {
            return cached;
        }
    }
    UnitSlot* slot = slot_of(unit);
    return slot != nullptr ? slot->connection.load(std::memory_order_relaxed) : nullptr;
}

bool unit_table_has_room() {
    return free_slot() != nullptr;
}

Connection& connect_unit(std::unique_ptr<Connection> connection) {
    UnitSlot* slot = slot_of(connection->unit);
    if (slot == nullptr) slot = free_slot();
    if (slot == nullptr) report_internal_error("unit table: no free slot");
    slot->unit = connection->unit;
    // Published last, with everything it points to already in place; a connection the unit
    // still had is withdrawn by the same store and only then released.
    Connection* entered = connection.release();
    std::unique_ptr<Connection> replaced(
        slot->connection.exchange(entered, std::memory_order_acq_rel));
    return *entered;
}

std::unique_ptr<Connection> disconnect_unit(UnitNumber unit) {
    UnitSlot* slot = slot_of(unit);
    if (slot == nullptr) return nullptr;
    // Withdrawn first: from here on no walk sees the connection that is about to be released.
    return std::unique_ptr<Connection>(
        slot->connection.exchange(nullptr, std::memory_order_acq_rel));
}

Connection* connection_in_slot(std::size_t slot) {
    return slots[slot].connection.load(std::memory_order_acquire);
}

Connection* any_connected_unit() {
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        if (Connection* connection = connection_in_slot(slot)) return connection;
    }
    return nullptr;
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
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        Connection* connection = connection_in_slot(slot);
        if (connection == nullptr) continue;
        Channel& channel = connection->channel;
        if (channel.descriptor < 0) continue;
        if (const RunWatch* watch = run_watch();
            watch != nullptr && watch->closing_in_report != nullptr)
            watch->closing_in_report(*connection, channel_wrote(channel));
        (void)write_out(channel);
        if (channel.descriptor > 2) (void)file_calls::close_descriptor(channel.descriptor);
        channel.descriptor = -1;
        channel.dirty_count = 0;
    }
}

void drop_unwritten_output() {
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        if (Connection* connection = connection_in_slot(slot)) connection->channel.dirty_count = 0;
    }
}

void release_all_units() {
    for (UnitSlot& slot : slots) {
        const std::unique_ptr<Connection> released(
            slot.connection.exchange(nullptr, std::memory_order_acq_rel));
        if (released && released->channel.descriptor > 2)
            (void)file_calls::close_descriptor(released->channel.descriptor);
    }
}

}  // namespace fluxcal
