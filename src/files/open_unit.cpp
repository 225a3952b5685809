#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/access_mode.h"
#include "files/channel.h"
#include "files/path_name.h"
#include "files/run_error.h"
#include "files/unit_operations.h"
#include "files/unit_table.h"

namespace fluxcal {

namespace {

// A file that a connected unit already holds may not be opened again, unless that unit is on a
// character device (a terminal or the null device can be shared freely).
void check_not_held(const std::string& path) {
    struct stat target;
    if (stat(path.c_str(), &target) != 0) return;
    for (const auto& [unit, connection] : unit_table()) {
        struct stat held;
        if (fstat(connection->channel.descriptor, &held) != 0) continue;
        if (held.st_dev == target.st_dev && held.st_ino == target.st_ino &&
            !S_ISCHR(held.st_mode)) {
            raise_run_error(ErrorKind::already_connected);
        }
    }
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
    check_not_held(path);
    const int descriptor = open_descriptor(path, mode);

    auto connection = std::make_unique<Connection>();
    connection->unit = unit;
    connection->channel = make_channel(descriptor, true);
    connection->access = mode;
    connection->end_of_file = EndOfFile::not_at_end;
    connection->name = std::string(name);
    connect_unit(std::move(connection));
}

}  // namespace fluxcal
