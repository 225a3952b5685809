// SPDX-License-Identifier: BSD-3-Clause
#include "cli/options.h"

namespace fluxcal::cli {

namespace {

// Every id has exactly one row, so that an id also indexes a table of the options seen.
constexpr bool each_id_once() {
    for (std::size_t id = 0; id < options.size(); ++id) {
        int rows = 0;
        for (const Option& row : options)
            rows += static_cast<std::size_t>(row.id) == id ? 1 : 0;
        if (rows != 1) return false;
    }
    return true;
}
static_assert(each_id_once(), "one row for each option id, the ids counted from 0");

}  // namespace

const Option& option(OptionId id) {
    for (const Option& row : options) {
        if (row.id == id) return row;
    }
    return options[0];  // not reached: every id has its row
}

}  // namespace fluxcal::cli
