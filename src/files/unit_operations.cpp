// SPDX-License-Identifier: BSD-3-Clause
#include "files/unit_operations.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/channel.h"
#include "files/file_kind.h"
#include "files/run_error.h"
#include "files/run_place.h"
#include "files/run_watch.h"
#include "files/system_calls.h"
#include "files/unit_table.h"

namespace fluxcal {

std::string path_from_name(std::string_view name) {
    const std::size_t last = name.find_last_not_of(' ');
    name = last == std::string_view::npos ? std::string_view{} : name.substr(0, last + 1);
    // Only then the system's view: it sees a path up to its first NUL, so "a \0x" names "a "
    // with its blank. The checks below look at no more than the system does.
    return std::string(name.substr(0, name.find('\0')));
}

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

AccessMode choose_access_mode(const std::string& path) {
    const int directory = run_place().directory;
    const auto allowed = [directory](const std::string& checked, int mode) {
        return retry_on_interrupt(
                   [&] { return file_calls::check_access(directory, checked.c_str(), mode); }) == 0;
    };
    const std::string checked = allowed(path, F_OK) ? path : directory_of(path);
    const bool readable = allowed(checked, R_OK);
    const bool writable = allowed(checked, W_OK);
    if (readable && !writable) return AccessMode::read_only;
    if (writable && !readable) return AccessMode::write_only;
    return AccessMode::read_write;
}

namespace {

bool status_retrying(int descriptor, struct stat& status) {
    return retry_on_interrupt([&] { return file_calls::status_of(descriptor, &status); }) == 0;
}

int open_retrying(const std::string& path, int flags) {
    const int directory = run_place().directory;
    return retry_on_interrupt(
        [&] { return file_calls::open_path(directory, path.c_str(), flags | O_CLOEXEC, 0666); });
}

FileIdentity held_identity(const Connection& connection) {
    if (connection.identity_known) return connection.identity;
    return identity_of(connection.channel.descriptor);
}

// A file that a connected unit already holds may not be opened again, unless that unit is on a
// character device (a terminal or the null device can be shared freely).
void check_not_held(const struct stat& target) {
    for (std::size_t slot = 0; slot < unit_slot_count; ++slot) {
        const Connection* connection = connection_in_slot(slot);
        if (connection == nullptr) continue;
        const FileIdentity held = held_identity(*connection);
        if (held.open && held.device == static_cast<std::uint64_t>(target.st_dev) &&
            held.inode == static_cast<std::uint64_t>(target.st_ino) && !held.character_device) {
            raise_run_error(ErrorKind::already_connected);
        }
    }
}

// The refusal's message names the file and why it is not opened.
[[noreturn]] void refuse(const std::string& path, mode_t mode, nlink_t links, FileRole role) {
    std::string message = "\"" + path + "\" ";
    if (S_ISLNK(mode)) {
        message += "is a symbolic link, which a batch does not follow";
    } else if (role == FileRole::output && S_ISREG(mode) && links > 1) {
        message += "has further links to it, which may lie outside";
    } else if (role == FileRole::output) {
        message += std::string("is ") + file_kind_words(mode) + ", not a regular file";
    } else {
        message +=
            std::string("is ") + file_kind_words(mode) +
            (run_place().policy == OpenPolicy::confined ? ", which a batch does not read"
                                                        : ", which a library call does not read");
    }
    raise_refused_file(message);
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

// Moves a descriptor that the system handed out as 0, 1 or 2 above them, so that a closed
// standard stream's report can never land in a file; -1 with errno set when that fails.
int above_standard_descriptors(int descriptor) {
    if (descriptor < 0 || descriptor > 2) return descriptor;
    const int moved = file_calls::control(descriptor, F_DUPFD_CLOEXEC, 3);
    const int error = errno;
    (void)file_calls::close_descriptor(descriptor);
    errno = error;
    return moved;
}

// Opens once, with create-if-absent unless asked not to; a descriptor of a standard stream is
// never kept for a file.
int open_descriptor(const std::string& path, AccessMode mode, MissingFile missing, int guard) {
    const int create = missing == MissingFile::create ? O_CREAT : 0;
    const int descriptor = open_retrying(path, open_flags(mode) | create | guard);
    if (descriptor < 0) {
        const int error = errno;
        // A link in the name's place is what the guard refuses to follow.
        if (error == ELOOP && (guard & O_NOFOLLOW) != 0) refuse(path, S_IFLNK, 1, FileRole::input);
        raise_system_error(error);
    }
    const int moved = above_standard_descriptors(descriptor);
    if (moved < 0) raise_system_error(errno);
    return moved;
}

bool is_device(mode_t mode) {
    return S_ISCHR(mode) || S_ISBLK(mode);
}

// A confined or library open looks at what it found without following a link; bare opens take
// whatever the name leads to.
int status_flags(OpenPolicy policy) {
    return policy == OpenPolicy::confined ? AT_SYMLINK_NOFOLLOW : 0;
}

// Before the open and again on the opened descriptor (the name may have been given another file
// in between): fails the step for a file the policy does not take.
void check_policy(const std::string& path, const struct stat& found, FileRole role,
                  OpenPolicy policy) {
    switch (policy) {
        case OpenPolicy::bare:
            return;
        case OpenPolicy::library:
            if (role == FileRole::input && (S_ISFIFO(found.st_mode) || is_device(found.st_mode)))
                refuse(path, found.st_mode, found.st_nlink, role);
            return;
        case OpenPolicy::confined:
            break;
    }
    const bool refused =
        S_ISLNK(found.st_mode) || (role == FileRole::input && is_device(found.st_mode)) ||
        (role == FileRole::output && (!S_ISREG(found.st_mode) || found.st_nlink > 1));
    if (refused) refuse(path, found.st_mode, found.st_nlink, role);
}

// The descriptor's file checked as the name's was; a refused one is closed first. A file the
// open has just made is a new regular file and passes.
void check_opened(int descriptor, const std::string& path, FileRole role, OpenPolicy policy) {
    if (policy == OpenPolicy::bare) return;
    struct stat opened;
    if (!status_retrying(descriptor, opened)) {
        const int error = errno;
        (void)file_calls::close_descriptor(descriptor);
        raise_system_error(error);
    }
    const bool input_pipe_or_device = S_ISFIFO(opened.st_mode) || is_device(opened.st_mode);
    const bool refused =
        policy == OpenPolicy::library
            ? role == FileRole::input && input_pipe_or_device
            : (role == FileRole::input && is_device(opened.st_mode)) ||
                  (role == FileRole::output && (!S_ISREG(opened.st_mode) || opened.st_nlink > 1));
    if (!refused) return;
    (void)file_calls::close_descriptor(descriptor);
    refuse(path, opened.st_mode, opened.st_nlink, role);
}

// The guard flags of an open under the policy: a confined open never follows a link in the last
// component; a guarded one does not wait on a named pipe's other end (the pipe is refused or
// written as it is, and waits only in its transfers).
int guard_flags(OpenPolicy policy, FileRole role) {
    switch (policy) {
        case OpenPolicy::bare:
            return 0;
        case OpenPolicy::library:
            return role == FileRole::input ? O_NONBLOCK : 0;
        case OpenPolicy::confined:
            break;
    }
    return O_NOFOLLOW | O_NONBLOCK;
}

// The transfers wait as any file's do once the open's own checks are done. Of the flags that
// F_SETFL sets, the open gave the file none but O_NONBLOCK (no O_APPEND, O_ASYNC, O_DIRECT or
// O_NOATIME), so setting none clears it without asking for the others first: a batch's run
// opens five files.
void clear_nonblocking(int descriptor) {
    (void)file_calls::control(descriptor, F_SETFL, 0);
}

}  // namespace

void open_unit(UnitNumber unit, std::string_view name, MissingFile missing, FileRole role) {
    // A unit opened again gives up its old connection first.
    close_unit(unit);
    const std::string path = path_from_name(name);
    if (path.size() > max_path_length) raise_system_error(ENOENT);
    const OpenPolicy policy = run_place().policy;
    const AccessMode mode = choose_access_mode(path);
    struct stat target;
    const bool exists = retry_on_interrupt([&] {
                            return file_calls::status_of_path(run_place().directory, path.c_str(),
                                                              &target, status_flags(policy));
                        }) == 0;
    if (exists) check_policy(path, target, role, policy);
    if (exists) check_not_held(target);
    const bool character_device = exists && S_ISCHR(target.st_mode);
    // The table has room for every unit a run connects; past that, as the descriptor limit.
    if (!unit_table_has_room()) raise_system_error(EMFILE);
    const int guard = guard_flags(policy, role);
    const int descriptor = open_descriptor(path, mode, missing, guard);
    check_opened(descriptor, path, role, policy);
    if ((guard & O_NONBLOCK) != 0) clear_nonblocking(descriptor);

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
    connection->pipe_held_read_write =
        exists && S_ISFIFO(target.st_mode) && mode == AccessMode::read_write;
    connect_unit(std::move(connection));
}

namespace {

// Replaces the descriptor by a new one on the same open pipe; false, with the old one kept,
// when the path no longer leads to that pipe.
bool take_pipe_end(Channel& channel, int replacement) {
    struct stat held;
    struct stat found;
    const bool same = replacement >= 0 && status_retrying(channel.descriptor, held) &&
                      status_retrying(replacement, found) && held.st_dev == found.st_dev &&
                      held.st_ino == found.st_ino &&
                      retry_on_interrupt([&] {
                          return file_calls::duplicate_onto(replacement, channel.descriptor);
                      }) >= 0;
    if (replacement >= 0) (void)file_calls::close_descriptor(replacement);
    return same;
}

// True when the pipe holds no byte and no process has it open for writing.
bool pipe_empty_without_writer(int descriptor) {
    pollfd probe{descriptor, POLLIN, 0};
    return retry_on_interrupt([&] { return file_calls::wait_for(&probe, 1, 0); }) == 1 &&
           (probe.revents & (POLLHUP | POLLIN)) == POLLHUP;
}

}  // namespace

// The read-only end is opened while the read-write one still holds the pipe, so that nothing
// a producer wrote already can be lost with the last open end. When no producer has the pipe
// open yet, the read waits for one to open it, as any reader of a named pipe does.
void read_named_pipe_alone(Connection& connection) {
    connection.pipe_held_read_write = false;
    Channel& channel = connection.channel;
    if (channel.written || channel.dirty_count != 0) return;  // it is a writer already
    const std::string path = path_from_name(connection.name);
    const int guard = run_place().policy == OpenPolicy::confined ? O_NOFOLLOW : 0;
    const int nonblocking =
        above_standard_descriptors(open_retrying(path, O_RDONLY | O_NONBLOCK | guard));
    if (!take_pipe_end(channel, nonblocking)) return;
    connection.access = AccessMode::read_only;
    if (pipe_empty_without_writer(channel.descriptor)) {
        (void)take_pipe_end(channel,
                            above_standard_descriptors(open_retrying(path, O_RDONLY | guard)));
    }
    const int flags = file_calls::control(channel.descriptor, F_GETFL, 0);
    if (flags >= 0 && (flags & O_NONBLOCK))
        (void)file_calls::control(channel.descriptor, F_SETFL, flags & ~O_NONBLOCK);
}

static bool file_is_empty(int descriptor) {
    struct stat status;
    return status_retrying(descriptor, status) && status.st_size == 0;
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
    // An interrupted close has released the descriptor all the same and lost nothing.
    if (channel.descriptor > 2 && file_calls::close_descriptor(channel.descriptor) != 0 &&
        errno != EINTR && channel.written && error == 0) {
        error = errno;
    }
    channel.descriptor = -1;
    return error;
}

}  // namespace

void close_unit(UnitNumber unit) {
    std::unique_ptr<Connection> connection = disconnect_unit(unit);
    if (connection == nullptr) return;
    if (const RunWatch* watch = run_watch(); watch != nullptr && watch->closing != nullptr)
        watch->closing(*connection, channel_wrote(connection->channel));
    // The unit is disconnected before a failure is reported, so the report does not retry it.
    const int error = release_channel(connection->channel);
    connection.reset();
    if (error != 0) raise_system_error(error);
}

void close_all_units() {
    while (const Connection* connection = any_connected_unit())
        close_unit(connection->unit);
}

}  // namespace fluxcal
