// SPDX-License-Identifier: BSD-3-Clause
// The system calls the frame makes on files and their descriptors, and the batch's forks, waits
// and pipes, behind one set of functions.
//
// They are defined alone in system_calls.cpp so that a test program can link its own
// definitions of all of them in their place (the linker then never takes that object from the
// library) and make any one call fail or transfer less. Nothing else may be defined there.
#pragma once

#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

#include "files/run_place.h"

namespace fluxcal::file_calls {

// The calls that take a name take it from the directory open on `directory` (or AT_FDCWD).
int open_path(int directory, const char* path, int flags, mode_t mode);  // openat
ssize_t read_some(int descriptor, void* bytes, std::size_t count);
ssize_t write_some(int descriptor, const void* bytes, std::size_t count);
off_t seek(int descriptor, off_t offset, int whence);
int truncate_at(int descriptor, off_t length);
int close_descriptor(int descriptor);
int status_of(int descriptor, struct stat* status);
int status_of_path(int directory, const char* path, struct stat* status, int flags);  // fstatat
int check_access(int directory, const char* path, int mode);                          // faccessat
int control(int descriptor, int command, int argument);           // fcntl with an integer argument
int duplicate_onto(int descriptor, int target);                   // dup2
int wait_for(pollfd* descriptors, nfds_t count, int timeout_ms);  // poll
pid_t fork_process();                                             // fork
pid_t wait_child(pid_t pid, int* status, int options);            // waitpid
int make_pipe(int ends[2], int flags);                            // pipe2

}  // namespace fluxcal::file_calls

namespace fluxcal {

// Repeats a call that a signal interrupted before it did anything, unless the run's caller says
// to stop (see run_place.h). Not for close: a descriptor whose close was interrupted is released
// all the same, and a second close could hit a descriptor opened since.
template <typename Call>
auto retry_on_interrupt(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
        repeat_or_stop_interrupted();
    }
}

}  // namespace fluxcal
