#include "run/tool_run.h"

#include <unistd.h>

namespace fluxcal::testing {

ChildOutcome ToolRun::run(const ChildSetup& extra) const {
    ChildSetup setup = extra;
    setup.directory = dir_.path();
    return run_child(
        [] {
            execl(FLUXCAL_BINARY, "fluxcal", static_cast<char*>(nullptr));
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
