// SPDX-License-Identifier: BSD-3-Clause
// The directories a batch runs in: those of the command line, then the lines of the list file, in
// that order. The shard keeps its own positions of that whole list, and each kept line of the
// list must name a directory; a mistake there is a usage error, found before any run starts.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"

namespace fluxcal::cli {

struct DirList {
    std::vector<std::string> dirs;
    std::string usage_error;  // empty when the list is good
};

DirList gather_directories(const BatchRequest& request);

// Whether an entry at position `position` of the whole list (from 0) belongs to the shard.
inline bool in_shard(const Shard& shard, std::uint64_t position) {
    return position % shard.count == shard.index;
}

}  // namespace fluxcal::cli
