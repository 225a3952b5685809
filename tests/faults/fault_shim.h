// SPDX-License-Identifier: BSD-3-Clause
// Linked into a test program in place of the frame's system calls on files: counts every call
// and makes the k-th call of one kind fail with an error number, or transfer fewer bytes.
// The state lives in memory shared with forked children, so a child's counts reach the test.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace fluxcal::testing {

enum class FileCall {
    open,
    read,
    write,
    lseek,
    ftruncate,
    close,
    fstat,
    stat,
    access,
    fcntl,
    dup2,
    poll,
    fork,
    wait,
    pipe
};
inline constexpr std::size_t file_call_count = 15;

// The calls that a run of regular files never makes: they serve named pipes, descriptors taken
// for the standard ones, and the batch.
inline constexpr bool made_by_every_run(FileCall call) {
    return call != FileCall::fcntl && call != FileCall::dup2 && call != FileCall::poll &&
           call != FileCall::fork && call != FileCall::wait && call != FileCall::pipe;
}

enum class Fault {
    none,
    no_space,
    io_error,
    interrupted,
    short_transfer,
    no_processes,
    no_memory,
    too_many_files,
    no_child,
    child_killed,  // a fork goes through, and the child is killed at once
    // As child_killed, but a process of the child's own holds its descriptors open until the
    // parent has reaped the child: the parent sees the child's end before its pipes' ends.
    child_killed_held
};

std::string_view call_name(FileCall call);
std::string_view fault_name(Fault fault);
// The error number a fault makes the call fail with; 0 for none and a short transfer.
int fault_error(Fault fault);

struct FaultPlan {
    FileCall call = FileCall::open;
    Fault fault = Fault::none;
    int k = 0;            // the k-th call of that kind, counted from 1; every_call for all of them
    bool onward = false;  // and every call of that kind after the k-th
    int until = 0;        // when not 0: and every call of that kind after the k-th to this one
    // Besides: every other call of every kind is interrupted once, or transfers short where
    // bytes move.
    Fault background = Fault::none;
};

// Every call of the kind meets the fault; an interrupted call's repetition goes through, so
// that each call is interrupted once.
inline constexpr int every_call = 0;

// The plans armed besides the first, each for calls of its own.
inline constexpr std::size_t most_further_plans = 3;

struct ShimState {
    FaultPlan plan;
    std::array<FaultPlan, most_further_plans> further{};  // their backgrounds are not used
    std::array<int, file_call_count> calls{};             // made so far, by kind
    bool injected = false;
    std::array<bool, file_call_count> last_interrupted{};  // by kind
    bool injected_on_written = false;  // the faulty call's descriptor had taken a write before
    std::array<bool, 1024> written{};  // by descriptor: a write has gone to it since its open
};

// The shared state, mapped on first use: call it before forking.
ShimState& shim_state();

// Clears the counts and arms the plans for the calls from here on: a call meets the first of
// them that names it.
void arm(const FaultPlan& plan, const std::vector<FaultPlan>& further = {});

}  // namespace fluxcal::testing
