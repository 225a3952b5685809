#include "files/unit_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/channel.h"
#include "files/run_error.h"
#include "files/unit_table.h"

namespace fluxcal {

std::string path_from_name(std::string_view name) {
    // The system sees a path only up to its first NUL, so the checks look at no more than that.
    name = name.substr(0, name.find('\0'));
    const std::size_t last = name.find_last_not_of(' ');
    return std::string(last == std::string_view::npos ? std::string_view{}
                                                      : name.substr(0, last + 1));
}

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

AccessMode choose_access_mode(const std::string& path) {
    const std::string checked = access(path.c_str(), F_OK) == 0 ? path : directory_of(path);
    const bool readable = access(checked.c_str(), R_OK) == 0;
    const bool writable = access(checked.c_str(), W_OK) == 0;
    if (readable && !writable) return AccessMode::read_only;
    if (writable && !readable) return AccessMode::write_only;
    return AccessMode::read_write;
}

namespace {

FileIdentity held_identity(const Connection& connection) {
    if (connection.identity_known) return connection.identity;
    return identity_of(connection.channel.descriptor);
}

// A file that a connected unit already holds may not be opened again, unless that unit is on a
// character device (a terminal or the null device can be shared freely). Returns whether the
// path named a character device: only such a path can open a terminal.
bool check_not_held(const std::string& path) {
    struct stat target;
    if (stat(path.c_str(), &target) != 0) return false;
    for (const auto& [unit, connection] : unit_table()) {
        const FileIdentity held = held_identity(*connection);
        if (held.open && held.device == static_cast<std::uint64_t>(target.st_dev) &&
            held.inode == static_cast<std::uint64_t>(target.st_ino) && !held.character_device) {
            raise_run_error(ErrorKind::already_connected);
        }
    }
    return S_ISCHR(target.st_mode);
}

int open_flags(AccessMode mode) {
    switch (mode) {
        case AccessMode::read_only:
            return O_RDONLY;
        case AccessMode::write_only:
            return O_WRONLY;
        case AccessMode::read_write:
            break;
    }
    return O_RDWR;
}

// Opens once with create-if-absent; a descriptor of a standard stream is never kept for a file.
int open_descriptor(const std::string& path, AccessMode mode) {
    int descriptor;
    do {
        descriptor = open(path.c_str(), open_flags(mode) | O_CREAT, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) raise_system_error(errno);
    if (descriptor > 2) return descriptor;
    const int moved = fcntl(descriptor, F_DUPFD, 3);
    const int error = errno;
    close(descriptor);
    if (moved < 0) raise_system_error(error);
    return moved;
}

}  // namespace

void open_unit(UnitNumber unit, std::string_view name) {
    // A unit opened again gives up its old connection first.
    close_unit(unit);
    const std::string path = path_from_name(name);
    if (path.size() > max_path_length) raise_system_error(ENOENT);
    const AccessMode mode = choose_access_mode(path);
    const bool character_device = check_not_held(path);
    const int descriptor = open_descriptor(path, mode);

    auto connection = std::make_unique<Connection>();
    connection->unit = unit;
    // A path that named no character device just before the open (or nothing, so that the open
    // made a regular file) is taken as no terminal without asking. Only a terminal put in its
    // place between the two calls would be misjudged: it would get each line at the next
    // write-out rather than at once.
    connection->channel = make_channel(descriptor, true, character_device);
    connection->access = mode;
    connection->end_of_file = EndOfFile::not_at_end;
    connection->name = std::string(name);
    connect_unit(std::move(connection));
}

static bool file_is_empty(int descriptor) {
    struct stat status;
    return fstat(descriptor, &status) == 0 && status.st_size == 0;
}

void rewind_unit(UnitNumber unit) {
    Connection* connection = find_unit(unit);
    if (connection == nullptr) return;
    const Channel& channel = connection->channel;
    if (const int error = rewind_channel(connection->channel)) raise_system_error(error);
    // A kept window with bytes from position 0 shows that the file is not empty.
    const bool empty = !window_holds_file_start(channel) && file_is_empty(channel.descriptor);
    connection->end_of_file = empty ? EndOfFile::at_end : EndOfFile::not_at_end;
}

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
