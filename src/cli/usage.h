// SPDX-License-Identifier: BSD-3-Clause
// The texts of --help and --version.
#pragma once

#include <string_view>

namespace fluxcal::cli {

extern const std::string_view usage_text;

// "fluxcal " and the version the build was given, then a line feed.
extern const std::string_view version_text;

}  // namespace fluxcal::cli
