// SPDX-License-Identifier: BSD-3-Clause
#include "files/record_io.h"

#include <sys/stat.h>

#include "files/channel.h"
#include "files/run_error.h"
#include "files/system_calls.h"
#include "files/unit_operations.h"

namespace fluxcal {

namespace {

bool is_regular_file(int descriptor) {
    struct stat status;
    return retry_on_interrupt([&] { return file_calls::status_of(descriptor, &status); }) == 0 &&
           S_ISREG(status.st_mode);
}

// A pipe, a terminal or a device cannot be truncated, so a failed cut there is no fault; on a
// regular file it means the file does not hold what was written.
void cut_or_raise(Channel& channel) {
    const int error = cut_file(channel);
    if (error != 0 && is_regular_file(channel.descriptor)) raise_system_error(error);
}

}  // namespace

void put_record(Connection& connection, std::string_view record) {
    Channel& channel = connection.channel;
    if (!put_line_in_window(channel, record)) {
        if (const int error = put_piece(channel, record)) raise_system_error(error);
        if (const int error = put_piece(channel, "\n")) raise_system_error(error);
    }
    if (channel.pending_cut) {
        cut_or_raise(channel);
        channel.pending_cut = false;
    }
}

void end_write_step(Connection& connection) {
    switch (connection.end_of_file) {
        case EndOfFile::not_at_end:
            // The cut after this step's first record left nothing to cut off, unless a record
            // has been put since.
            if (!cut_is_current(connection.channel)) cut_or_raise(connection.channel);
            connection.end_of_file = EndOfFile::at_end;
            break;
        case EndOfFile::past_end:
            connection.end_of_file = EndOfFile::at_end;
            break;
        case EndOfFile::at_end:
            break;
    }
}

std::string_view read_bytes_from_file(Connection& connection) {
    if (connection.pipe_held_read_write) read_named_pipe_alone(connection);
    std::string_view bytes;
    if (const int error = read_window(connection.channel, bytes)) raise_system_error(error);
    return bytes;
}

}  // namespace fluxcal
