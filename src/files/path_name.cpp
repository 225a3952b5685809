#include "files/path_name.h"

namespace fluxcal {

std::string path_from_name(std::string_view name) {
    // The system sees a path only up to its first NUL, so the checks look at no more than that.
    name = name.substr(0, name.find('\0'));
    const std::size_t last = name.find_last_not_of(' ');
    return std::string(last == std::string_view::npos ? std::string_view{}
                                                      : name.substr(0, last + 1));
}

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace fluxcal
