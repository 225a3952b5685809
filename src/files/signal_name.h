// SPDX-License-Identifier: BSD-3-Clause
// A signal's name, as the batch's and the check's messages say it.
#pragma once

#include <string>

namespace fluxcal {

// "SIGKILL": the system's name for the signal; empty for one it has no name for (a real-time
// signal, or a number no signal has).
std::string system_signal_name(int signal_number);

}  // namespace fluxcal
