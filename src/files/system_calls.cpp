// SPDX-License-Identifier: BSD-3-Clause
// Only the system calls of system_calls.h live here: a test program may replace this whole
// object with definitions of its own.
#include "files/system_calls.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fluxcal::file_calls {

int open_path(int directory, const char* path, int flags, mode_t mode) {
    return ::openat(directory, path, flags, mode);
}

ssize_t read_some(int descriptor, void* bytes, std::size_t count) {
    return ::read(descriptor, bytes, count);
}

// The count returned can be smaller than the one asked for, so a caller has to go on with the
// remaining bytes.
ssize_t write_some(int descriptor, const void* bytes, std::size_t count) {
    return ::write(descriptor, bytes, count);
}

off_t seek(int descriptor, off_t offset, int whence) {
    return ::lseek(descriptor, offset, whence);
}

// Changes the file's length but leaves the descriptor's offset where it was.
int truncate_at(int descriptor, off_t length) {
    return ::ftruncate(descriptor, length);
}

int close_descriptor(int descriptor) {
    return ::close(descriptor);
}

int status_of(int descriptor, struct stat* status) {
    return ::fstat(descriptor, status);
}

int status_of_path(int directory, const char* path, struct stat* status, int flags) {
    return ::fstatat(directory, path, status, flags);
}

int check_access(int directory, const char* path, int mode) {
    return ::faccessat(directory, path, mode, 0);
}

int control(int descriptor, int command, int argument) {
    return ::fcntl(descriptor, command, argument);
}

// An open target is closed first, without reporting an error from that close; equal descriptors
// are left as they are.
int duplicate_onto(int descriptor, int target) {
    return ::dup2(descriptor, target);
}

int wait_for(pollfd* descriptors, nfds_t count, int timeout_ms) {
    return ::poll(descriptors, count, timeout_ms);
}

pid_t fork_process() {
    return ::fork();
}

pid_t wait_child(pid_t pid, int* status, int options) {
    return ::waitpid(pid, status, options);
}

int make_pipe(int ends[2], int flags) {
    return ::pipe2(ends, flags);
}

}  // namespace fluxcal::file_calls
