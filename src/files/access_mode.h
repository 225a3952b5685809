// Choosing the access mode of an open from the permissions the path has before it is opened.
#pragma once

#include <string>

#include "files/connection.h"

namespace fluxcal {

// Read-write when both reading and writing are permitted or neither is; otherwise the one that
// is. A path that does not exist is judged by the permissions of its directory.
AccessMode choose_access_mode(const std::string& path);

}  // namespace fluxcal
