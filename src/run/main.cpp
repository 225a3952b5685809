// fluxcal: calibrates a measured spectrum against a response curve.
#include <string>
#include <string_view>
#include <vector>

#include "cli/input_check.h"
#include "files/run_start.h"
#include "run/correction_run.h"

int main(int argc, char** argv) {
    // fluxcal --check [DIR...] looks at the inputs of a run instead of running it.
    if (argc > 1 && std::string_view(argv[1]) == "--check") {
        return fluxcal::check_inputs(std::vector<std::string>(argv + 2, argv + argc));
    }
    fluxcal::start_run();
    fluxcal::run_correction();
}
