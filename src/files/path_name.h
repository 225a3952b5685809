// Turning the name an open step gives into the path handed to the system.
#pragma once

#include <string>
#include <string_view>

namespace fluxcal {

// Longest path the open accepts; a longer one fails as a file that does not exist.
inline constexpr std::size_t max_path_length = 4095;

// The name without its trailing blanks; leading blanks and all other characters stay.
std::string path_from_name(std::string_view name);

// The directory whose permissions decide for a path that does not exist: the text before the
// last slash, or "." when there is none.
std::string directory_of(const std::string& path);

}  // namespace fluxcal
