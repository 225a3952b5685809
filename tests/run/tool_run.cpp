// SPDX-License-Identifier: BSD-3-Clause
#include "run/tool_run.h"

#include <unistd.h>

#include <iterator>

#include "tool_launcher.h"

namespace fluxcal::testing {

// Runs the built tool in a child process inside the scratch directory, and composes the texts of
// the input files a case writes there beforehand. The run takes the caller's setup but replaces
// its directory, so one given in extra has no effect. The text builders touch no files and check
// nothing.
ChildOutcome ToolRun::run(const ChildSetup& extra) const {
    ChildSetup setup = extra;
    setup.directory = dir_.path();
    return run_child(
        [] {
            if (tool_launcher[0] == nullptr) {
                execl(FLUXCAL_BINARY, FLUXCAL_BINARY, static_cast<char*>(nullptr));
            } else {
                // A cross build's tool runs under its emulator: the emulator's words, then the
                // tool's path.
                const char* words[std::size(tool_launcher) + 1] = {};
                std::size_t n = 0;
                for (; tool_launcher[n] != nullptr; ++n)
                    words[n] = tool_launcher[n];
                // The tool's path takes the place of the launcher's closing null, and the zeroed
                // element after it ends the list for execv.
                words[n] = FLUXCAL_BINARY;
                execv(words[0], const_cast<char* const*>(words));
            }
            // Reached only when exec fails; returning instead would give run_child's 111.
            _exit(127);
        },
        setup);
}

std::string control_file(const std::string& curve, const std::string& spectrum,
                         const std::string& sigma, const std::string& output,
                         const std::string& divisor) {
    return curve + "\n" + spectrum + "\n" + sigma + "\n" + output + "\n" + divisor + "\n";
}

std::string stepped_curve(const std::string& curve_scale, const std::string& curve_factor) {
    std::string text = "400 1 " + curve_scale + " " + curve_factor + "\n";
    for (int i = 2; i <= 67; ++i) {
        // The responses are quarters, so that every interpolation below is exact.
        const int quarters = 4 + (i - 1);
        // For i = 4 there are 7 quarters, giving "415 1.75"; a remainder of 0 gives ".0", so no
        // padding is needed.
        text += std::to_string(400 + 5 * (i - 1)) + " " + std::to_string(quarters / 4) + "." +
                std::to_string(quarters % 4 * 25) + "\n";
    }
    return text;
}

std::string spectrum_header(int point_count) {
    return std::to_string(point_count) +
           " STAR_0001 NIGHT_012 EXP 1200.0 AIR 1.15 JDN 2453748.5 'MODE A'\n";
}

}  // namespace fluxcal::testing
