// SPDX-License-Identifier: BSD-3-Clause
// The floating-point signal and the dispositions of the other signals a run sets.
#pragma once

#include <string_view>

namespace fluxcal {

// The first line the floating-point signal writes, formed without allocating.
struct FpSignalLine {
    char text[64];
    std::size_t length;
    std::string_view view() const { return {text, length}; }
};

// "Floating point exception: " and the detail text of the signal's code, then a line feed.
// A code without a name is shown in upper-case hexadecimal ("Unknown exception 0x0" for a
// signal that another process sent).
FpSignalLine fp_signal_line(int code);

// The handler for SIGFPE; default dispositions for hang-up, interrupt, quit and alarm.
void set_signal_dispositions();

}  // namespace fluxcal
