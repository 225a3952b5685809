// SPDX-License-Identifier: BSD-3-Clause
// The text of --help (the version's is run/build_info.h's).
#pragma once

#include <string_view>

namespace fluxcal::cli {

extern const std::string_view usage_text;

}  // namespace fluxcal::cli
