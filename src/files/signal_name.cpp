// SPDX-License-Identifier: BSD-3-Clause
#include "files/signal_name.h"

#include <string.h>

namespace fluxcal {

std::string system_signal_name(int signal_number) {
    const char* abbreviation = sigabbrev_np(signal_number);
    return abbreviation == nullptr ? std::string() : std::string("SIG") + abbreviation;
}

}  // namespace fluxcal
