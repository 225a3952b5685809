// SPDX-License-Identifier: BSD-3-Clause
#include "files/write_pieces.h"

#include <unistd.h>

#include <cstddef>

#include "files/system_calls.h"

namespace fluxcal {

void write_pieces(int descriptor, iovec* pieces, int count) {
    while (count > 0) {
        ssize_t written = retry_on_interrupt([&] { return writev(descriptor, pieces, count); });
        if (written <= 0) return;
        while (count > 0 && static_cast<std::size_t>(written) >= pieces->iov_len) {
            written -= static_cast<ssize_t>(pieces->iov_len);
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<char*>(pieces->iov_base) + written;
            pieces->iov_len -= static_cast<std::size_t>(written);
        }
    }
}

}  // namespace fluxcal
