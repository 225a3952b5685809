// The texts of --help and --version.
#pragma once

#include <string>
#include <string_view>

namespace fluxcal::cli {

// The usage, its options' lines made from the option table.
std::string usage_text();

// "fluxcal " and the version the build was given, then a line feed.
extern const std::string_view version_text;

}  // namespace fluxcal::cli
