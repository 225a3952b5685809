// SPDX-License-Identifier: BSD-3-Clause
#include "cli/output.h"

#include <unistd.h>

#include <cerrno>

namespace fluxcal::cli {

void write_text(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t count = write(descriptor, text.data(), text.size());
        // If 4 of 10 bytes are taken, the other 6 go round again. An interrupted call is repeated;
        // zero or another error ends the loop.
        if (count > 0) {
            text.remove_prefix(static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            return;
        }
    }
}

}  // namespace fluxcal::cli
