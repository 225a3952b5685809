// SPDX-License-Identifier: BSD-3-Clause
// Where a run takes its file names, and how strictly its opens treat what they find there.
//
// Every piece of a run's state lives with the thread that carries the run out: its units (the
// table in unit_table.cpp), its step locus, the read step's state and observer, and the place
// below. A run never leaves the thread it started on, and no run reads or changes another's
// state, so calls from many threads need no lock: each sees only its own files, even with the
// same unit numbers. Nothing of a run depends on the process's working directory either: the
// opens, the looks at a file and the permission checks all go through the place's directory
// handle (openat, fstatat, faccessat), so no run changes the directory of the process or of
// another run. A process forked while other threads are inside a run has only the forking
// thread, and there is no lock it could inherit held: the child's own runs start afresh.
#pragma once

#include <fcntl.h>

namespace fluxcal {

// How an open treats what it finds under a name.
enum class OpenPolicy {
    // The tool run in a directory: a named pipe is waited on, a device is read or written as any
    // file, links are followed.
    bare,
    // A caller in the same process (the Python package): an input that is a named pipe or a
    // device is refused, so that no call waits on a producer that may never come; a blocking
    // open or transfer gives way when the caller says it was interrupted.
    library,
    // A run of a batch, in a directory others may write: no open follows a link in the last
    // component of a name, an output (or any file the open would create) must be a regular file
    // with no other link to it, and an input may not be a device.
    confined,
};

// What the open step's unit is for, which decides what a confined or library open refuses.
enum class FileRole { input, output };

struct RunPlace {
    int directory = AT_FDCWD;  // relative names are taken from here
    OpenPolicy policy = OpenPolicy::bare;
    // In the library: asked when a blocking call was interrupted by a signal; true ends the step
    // with an interruption failure, false repeats the call. Null: every call is repeated.
    bool (*interrupted)() = nullptr;
};

// The calling thread's place: the working directory and the bare policy until a scope sets one.
RunPlace& run_place();

// Gives the calling thread a place for the scope's lifetime; the one before is restored after.
class RunPlaceScope {
  public:
    explicit RunPlaceScope(const RunPlace& place);
    ~RunPlaceScope();
    RunPlaceScope(const RunPlaceScope&) = delete;
    RunPlaceScope& operator=(const RunPlaceScope&) = delete;

  private:
    RunPlace saved_;
};

// Called by a blocking call that a signal interrupted: returns when the call is to be repeated,
// else ends the step with the interruption failure (never in the bare run, which has no caller
// to hand it to).
void repeat_or_stop_interrupted();

}  // namespace fluxcal
