// SPDX-License-Identifier: BSD-3-Clause
#include "faults/fault_shim.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <new>

#include "files/system_calls.h"

namespace fluxcal::testing {

std::string_view call_name(FileCall call) {
    // Indexed by the enumerator's value, so the names must stand in the order of FileCall. The
    // assertion below catches a missing or an extra name, but not two that are swapped.
    constexpr std::string_view names[] = {"open",  "read",  "write", "lseek",  "ftruncate",
                                          "close", "fstat", "stat",  "access", "fcntl",
                                          "dup2",  "poll",  "fork",  "wait",   "pipe"};
    static_assert(std::size(names) == file_call_count);
    return names[static_cast<std::size_t>(call)];
}

std::string_view fault_name(Fault fault) {
    switch (fault) {
        case Fault::none:
            return "none";
        case Fault::no_space:
            return "ENOSPC";
        case Fault::io_error:
            return "EIO";
        case Fault::interrupted:
            return "EINTR";
        case Fault::short_transfer:
            return "short";
        case Fault::no_processes:
            return "EAGAIN";
        case Fault::no_memory:
            return "ENOMEM";
        case Fault::too_many_files:
            return "EMFILE";
        case Fault::no_child:
            return "ECHILD";
        case Fault::child_killed:
            return "child killed";
        case Fault::child_killed_held:
            return "child killed, its descriptors held";
    }
    // Reached only by a value that none of the cases names.
    return "?";
}

int fault_error(Fault fault) {
    switch (fault) {
        case Fault::no_space:
            return ENOSPC;
        case Fault::io_error:
            return EIO;
        case Fault::interrupted:
            return EINTR;
        case Fault::no_processes:
            return EAGAIN;
        case Fault::no_memory:
            return ENOMEM;
        case Fault::too_many_files:
            return EMFILE;
        case Fault::no_child:
            return ECHILD;
        // These have no errno of their own: a short transfer still moves bytes, and a killed child
        // comes from a fork that succeeded.
        case Fault::none:
        case Fault::short_transfer:
        case Fault::child_killed:
        case Fault::child_killed_held:
            break;
    }
    return 0;
}

// The state lives in an anonymous shared mapping, made at the first call in a process and
// inherited over fork. Calls counted in a child are thus seen by its parent, and one plan runs on
// across all the processes. The first call must come before the first fork, or each process would
// make a mapping of its own and the counts would part.
ShimState& shim_state() {
    static ShimState* state = [] {
        void* memory = mmap(nullptr, sizeof(ShimState), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) std::abort();
        return new (memory) ShimState;
    }();
    return *state;
}

// Starts a fresh experiment: call numbers begin again at 1, and nothing of an earlier plan or its
// results is kept. Tests therefore read the counts before they arm again.
void arm(const FaultPlan& plan, const std::vector<FaultPlan>& further) {
    ShimState& state = shim_state();
    // The further plans go into an array of fixed size in the shared mapping, so a list that is
    // too long stops the process before anything is copied.
    if (further.size() > state.further.size()) std::abort();
    state.plan = plan;
    // Emptied first, so that a list shorter than the last one leaves no old plan behind it.
    state.further = {};
    std::copy(further.begin(), further.end(), state.further.begin());
    state.calls = {};
    state.injected = false;
    state.last_interrupted = {};
    state.injected_on_written = false;
    state.written = {};
}

namespace {

// False for the -1 that calls without a descriptor pass, and for descriptors beyond the table,
// which are not tracked.
bool was_written(int descriptor) {
    return descriptor >= 0 && static_cast<std::size_t>(descriptor) < shim_state().written.size() &&
           shim_state().written[static_cast<std::size_t>(descriptor)];
}

void set_written(int descriptor, bool written) {
    if (descriptor >= 0 && static_cast<std::size_t>(descriptor) < shim_state().written.size()) {
        shim_state().written[static_cast<std::size_t>(descriptor)] = written;
    }
}

// An interruption meets a call once, so that its repetition goes through.
Fault interrupted_once(FileCall call) {
    // One flag for each kind of call, flipped each time: of the writes that get here the first is
    // interrupted, the second goes through, the third is interrupted again.
    bool& last = shim_state().last_interrupted[static_cast<std::size_t>(call)];
    last = !last;
    return last ? Fault::interrupted : Fault::none;
}

Fault background_fault(FileCall call) {
    switch (shim_state().plan.background) {
        case Fault::interrupted:
            return interrupted_once(call);
        case Fault::short_transfer:
            // Only reads and writes have a byte count to cut; other calls go through whole.
            return call == FileCall::read || call == FileCall::write ? Fault::short_transfer
                                                                     : Fault::none;
        default:
            return Fault::none;
    }
}

// Numbers count from 1 for each kind of call. With k = 2 and onward, calls 2, 3, 4 and so on meet
// the plan; with k = 7 and until = 10, calls 7 to 10 do. An until no greater than k adds nothing.
bool meets(const FaultPlan& plan, FileCall call, int number) {
    return plan.fault != Fault::none && plan.call == call &&
           (plan.k == every_call || plan.k == number || (plan.onward && number > plan.k) ||
            (number > plan.k && number <= plan.until));
}

// The first armed plan that the call meets, or none.
const FaultPlan* plan_for(FileCall call, int number) {
    ShimState& state = shim_state();
    if (meets(state.plan, call, number)) return &state.plan;
    for (const FaultPlan& plan : state.further) {
        if (meets(plan, call, number)) return &plan;
    }
    return nullptr;
}

// Counts the call; the fault it is to meet, or none.
Fault fault_for(FileCall call, int descriptor) {
    ShimState& state = shim_state();
    // Counted whether or not it meets a fault, so a refused call uses up a number and its
    // repetition has the next: with fork 2 refused once, the second try is fork 3 and succeeds.
    const int number = ++state.calls[static_cast<std::size_t>(call)];
    const FaultPlan* plan = plan_for(call, number);
    // The background fault acts only on calls that no armed plan meets, and is not recorded as
    // injected.
    if (plan == nullptr) return background_fault(call);
    Fault fault = plan->fault;
    // Failing every call with an interruption would keep a caller that repeats interrupted calls
    // in its loop for ever, so this case alternates.
    if (plan->k == every_call && fault == Fault::interrupted) fault = interrupted_once(call);
    if (fault == Fault::none) return fault;
    state.injected = true;
    // Tells of the latest injected fault only, as each one overwrites it.
    state.injected_on_written = was_written(descriptor);
    return fault;
}

int fail(Fault fault) {
    errno = fault_error(fault);
    return -1;
}

// Halves rounding down, 7 to 3, but leaves 1 as it is: a transfer of 0 bytes would look like the
// end of the file to a reader, and a writer would make no progress.
std::size_t shortened(std::size_t count) {
    return count > 1 ? count / 2 : count;
}

// In a child about to be killed: a process of its own keeps every descriptor the child holds
// open while the child's parent has not reaped it (a killed child not yet reaped is still found
// by kill), and for 20 s at most. When that process cannot be made, nothing is held.
void hold_descriptors_until_reaped() {
    // Taken before the fork, since the new process would get its own id from getpid.
    const pid_t child = getpid();
    // Goes straight to the system, so this helper is neither counted nor faulted. The child
    // returns here to be killed, also when the fork failed.
    if (::fork() != 0) return;
    const timespec pause{0, 1'000'000};
    // Signal 0 delivers nothing and only asks whether the process exists. The bound is 20,000
    // pauses of 1 ms each.
    for (int i = 0; i < 20'000 && kill(child, 0) == 0; ++i)
        nanosleep(&pause, nullptr);
    _exit(0);
}

}  // namespace

}  // namespace fluxcal::testing

namespace fluxcal::file_calls {

using testing::Fault;
using testing::FileCall;

int open_path(int directory, const char* path, int flags, mode_t mode) {
    const Fault fault = testing::fault_for(FileCall::open, -1);
    if (fault != Fault::none) return testing::fail(fault);
    const int descriptor = ::openat(directory, path, flags, mode);
    // The system reuses descriptor numbers, so a mark left under this number must not pass to the
    // newly opened file. A failed open gives -1, which is ignored.
    testing::set_written(descriptor, false);
    return descriptor;
}

ssize_t read_some(int descriptor, void* bytes, std::size_t count) {
    const Fault fault = testing::fault_for(FileCall::read, descriptor);
    if (fault == Fault::short_transfer) return ::read(descriptor, bytes, testing::shortened(count));
    if (fault != Fault::none) return testing::fail(fault);
    return ::read(descriptor, bytes, count);
}

ssize_t write_some(int descriptor, const void* bytes, std::size_t count) {
    const Fault fault = testing::fault_for(FileCall::write, descriptor);
    // A short transfer is a real write of fewer bytes, so it must not end here with the failures.
    if (fault != Fault::none && fault != Fault::short_transfer) return testing::fail(fault);
    const ssize_t written = ::write(
        descriptor, bytes, fault == Fault::short_transfer ? testing::shortened(count) : count);
    if (written > 0) testing::set_written(descriptor, true);
    return written;
}

off_t seek(int descriptor, off_t offset, int whence) {
    const Fault fault = testing::fault_for(FileCall::lseek, descriptor);
    // A short transfer means nothing to a call that moves no bytes, so here and in the calls below
    // it lets the real one through.
    if (fault != Fault::none && fault != Fault::short_transfer) return testing::fail(fault);
    return ::lseek(descriptor, offset, whence);
}

int truncate_at(int descriptor, off_t length) {
    const Fault fault = testing::fault_for(FileCall::ftruncate, descriptor);
    if (fault != Fault::none && fault != Fault::short_transfer) return testing::fail(fault);
    return ::ftruncate(descriptor, length);
}

// As the system does, a failing close has released the descriptor all the same.
int close_descriptor(int descriptor) {
    // Asked before the mark is cleared below, so that a fault on this close can still be recorded
    // as one on a written descriptor.
    const Fault fault = testing::fault_for(FileCall::close, descriptor);
    const int result = ::close(descriptor);
    testing::set_written(descriptor, false);
    // The failure is set last, so that the real close cannot change its errno.
    if (fault != Fault::none && fault != Fault::short_transfer) return testing::fail(fault);
    return result;
}

int status_of(int descriptor, struct stat* status) {
    const Fault fault = testing::fault_for(FileCall::fstat, descriptor);
    if (fault != Fault::none && fault != Fault::short_transfer) return testing::fail(fault);
    return ::fstat(descriptor, status);
}

int status_of_path(int directory, const char* path, struct stat* status, int flags) {
    const Fault fault = testing::fault_for(FileCall::stat, -1);
    if (fault != Fault::none && fault != Fault::short_transfer) return testing::fail(fault);
    return ::fstatat(directory, path, status, flags);
}

int check_access(int directory, const char* path, int mode) {
    const Fault fault = testing::fault_for(FileCall::access, -1);
    if (fault != Fault::none && fault != Fault::short_transfer) return testing::fail(fault);
    return ::faccessat(directory, path, mode, 0);
}

int control(int descriptor, int command, int argument) {
    const Fault fault = testing::fault_for(FileCall::fcntl, descriptor);
    if (fault != Fault::none && fault != Fault::short_transfer) return testing::fail(fault);
    return ::fcntl(descriptor, command, argument);
}

int duplicate_onto(int descriptor, int target) {
    const Fault fault = testing::fault_for(FileCall::dup2, descriptor);
    if (fault != Fault::none && fault != Fault::short_transfer) return testing::fail(fault);
    return ::dup2(descriptor, target);
}

int wait_for(pollfd* descriptors, nfds_t count, int timeout_ms) {
    const Fault fault = testing::fault_for(FileCall::poll, -1);
    if (fault != Fault::none && fault != Fault::short_transfer) return testing::fail(fault);
    return ::poll(descriptors, count, timeout_ms);
}

pid_t fork_process() {
    const Fault fault = testing::fault_for(FileCall::fork, -1);
    if (fault == Fault::child_killed || fault == Fault::child_killed_held) {
        // A real fork, so that the caller gets the id of a child it can wait for; the child dies
        // before it runs any of the caller's code.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Must come before the signal. The helper's copies keep the child's pipe ends open, so
            // the parent can learn of the death by waiting before it reads the end of the pipe.
            if (fault == Fault::child_killed_held) testing::hold_descriptors_until_reaped();
            raise(SIGKILL);
        }
        return pid;
    }
    if (fault != Fault::none && fault != Fault::short_transfer) return testing::fail(fault);
    return ::fork();
}

// A failing wait leaves the child unreaped, as the system's does.
pid_t wait_child(pid_t pid, int* status, int options) {
    // Decided before the system is asked, so a failed wait leaves status unwritten and a later one
    // can still collect the child.
    const Fault fault = testing::fault_for(FileCall::wait, -1);
    if (fault != Fault::none && fault != Fault::short_transfer) return testing::fail(fault);
    return ::waitpid(pid, status, options);
}

int make_pipe(int ends[2], int flags) {
    // Counts once for both ends; a refused pipe leaves ends as it was.
    const Fault fault = testing::fault_for(FileCall::pipe, -1);
    if (fault != Fault::none && fault != Fault::short_transfer) return testing::fail(fault);
    return ::pipe2(ends, flags);
}

}  // namespace fluxcal::file_calls
