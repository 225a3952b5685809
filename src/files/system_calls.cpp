// SPDX-License-Identifier: BSD-3-Clause
// Only the system calls of system_calls.h live here: a test program may replace this whole
// object with definitions of its own.
#include "files/system_calls.h"

#include <fcntl.h>
#include <unistd.h>

namespace fluxcal::file_calls {

int open_path(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

ssize_t read_some(int descriptor, void* bytes, std::size_t count) {
    return ::read(descriptor, bytes, count);
}

ssize_t write_some(int descriptor, const void* bytes, std::size_t count) {
    return ::write(descriptor, bytes, count);
}

off_t seek(int descriptor, off_t offset, int whence) {
    return ::lseek(descriptor, offset, whence);
}

int truncate_at(int descriptor, off_t length) {
    return ::ftruncate(descriptor, length);
}

int close_descriptor(int descriptor) {
    return ::close(descriptor);
}

int status_of(int descriptor, struct stat* status) {
    return ::fstat(descriptor, status);
}

}  // namespace fluxcal::file_calls
