// SPDX-License-Identifier: BSD-3-Clause
// What a run does at each of its statement numbers, in words a user can act on.
#pragma once

#include <cstdint>
#include <string>

namespace fluxcal {

// "reading point 1001 of the spectrum": the step of the statement number, with the grid point or
// spectrum point that index names (0 for the steps taken once).
std::string step_in_words(int statement, std::int32_t index);

// The step of the statement number whatever its index: "reading a point of the spectrum".
std::string step_in_any_words(int statement);

}  // namespace fluxcal
