// SPDX-License-Identifier: BSD-3-Clause
#include "files/error_stream.h"

#include <sys/uio.h>
#include <unistd.h>

#include "files/system_calls.h"

namespace fluxcal::detail {

// Only write_error_piece calls this, whose parts are bounded when it is compiled.
void write_error_parts(const std::string_view* parts, std::size_t count) {
    iovec vectors[max_error_parts];
    int filled = 0;
    for (std::size_t i = 0; i < count && i < max_error_parts; ++i) {
        if (parts[i].empty()) continue;
        vectors[filled++] = {const_cast<char*>(parts[i].data()), parts[i].size()};
    }
    iovec* next = vectors;
    while (filled > 0) {
        ssize_t written = retry_on_interrupt([&] { return writev(STDERR_FILENO, next, filled); });
        if (written <= 0) return;
        // A partial write goes on from the first byte the stream did not take.
        while (filled > 0 && static_cast<std::size_t>(written) >= next->iov_len) {
            written -= static_cast<ssize_t>(next->iov_len);
            ++next;
            --filled;
        }
        if (filled > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + written;
            next->iov_len -= static_cast<std::size_t>(written);
        }
    }
}

}  // namespace fluxcal::detail
