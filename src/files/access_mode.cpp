/*
 * Probes a path with access(), which judges by the real user and group ids, and turns the two
 * answers into the mode for an open.
 */
#include "files/access_mode.h"

#include <unistd.h>

#include "files/path_name.h"

namespace fluxcal {

AccessMode choose_access_mode(const std::string& path) {
    const std::string checked = access(path.c_str(), F_OK) == 0 ? path : directory_of(path);
    const bool readable = access(checked.c_str(), R_OK) == 0;
    const bool writable = access(checked.c_str(), W_OK) == 0;
    if (readable && !writable) return AccessMode::read_only;
    if (writable && !readable) return AccessMode::write_only;
    return AccessMode::read_write;
}

}  // namespace fluxcal
