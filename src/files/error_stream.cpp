// SPDX-License-Identifier: BSD-3-Clause
#include "files/error_stream.h"

#include <sys/uio.h>
#include <unistd.h>

#include "files/write_pieces.h"

namespace fluxcal::detail {

// Only write_error_piece calls this, whose parts are bounded when it is compiled.
void write_error_parts(const std::string_view* parts, std::size_t count) {
    iovec vectors[max_error_parts];
    int filled = 0;
    for (std::size_t i = 0; i < count && i < max_error_parts; ++i) {
        if (parts[i].empty()) continue;
        vectors[filled++] = {const_cast<char*>(parts[i].data()), parts[i].size()};
    }
    write_pieces(STDERR_FILENO, vectors, filled);
}

}  // namespace fluxcal::detail
