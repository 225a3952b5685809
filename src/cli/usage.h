// SPDX-License-Identifier: BSD-3-Clause
// The text of --help (the version's is run/build_info.h's).
#pragma once

#include <string>

namespace fluxcal::cli {

// The usage, its options' lines made from the option table.
std::string usage_text();

}  // namespace fluxcal::cli
