// SPDX-License-Identifier: BSD-3-Clause
// What a batch is asked to do: which directories, how many runs at once, which share of the list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/run_hook.h"

namespace fluxcal::batch {

// The share of one of `count` independent jobs: positions index, index + count, ... of the list.
struct Shard {
    std::uint64_t index = 0;
    std::uint64_t count = 1;
};

struct BatchRequest {
    unsigned jobs = 0;  // 0: as many as the processors available to the process
    Shard shard{};
    std::optional<std::string> dirs_from{};  // "-" for standard input
    std::optional<std::string> rest_file{};  // where the directories left are listed
    std::vector<std::string> dirs{};
    const RunHook* run_hook = nullptr;  // what each run adds, such as a manifest line
};

}  // namespace fluxcal::batch
