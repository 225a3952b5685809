// SPDX-License-Identifier: BSD-3-Clause
// Whole runs over three fuzzed input files: the control file, a file "curve" and a file
// "spectrum", cut from the input at the two first "\xff\xff" marks. Every path the run opens
// stays inside a private scratch directory: the control file's slashes become underscores, so
// no name it gives has a directory part.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/run_place.h"
#include "in_process_run.h"
#include "run/correction_run.h"
#include "run/step_table.h"

namespace {

using fluxcal::fuzzing::fail;

// " a b\n": two multiples of ten, the first between 0 and 65530.
void check_extrema_file(const std::string& text) {
    char* end = nullptr;
    const long low = std::strtol(text.c_str(), &end, 10);
    const long high = std::strtol(end, &end, 10);
    if (text.empty() || text[0] != ' ' || std::string_view(end) != "\n" || low % 10 != 0 ||
        high % 10 != 0 || low < 0 || low > 65530)
        fail("extrema file \"" + text + "\"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& dir = fluxcal::fuzzing::write_run_inputs(
        std::string_view(reinterpret_cast<const char*>(data), size));

    // The run takes its names in the scratch directory, as a bare run started there does.
    static const int scratch = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (scratch < 0) fail("cannot open the scratch directory");
    const fluxcal::fuzzing::RunOutcome outcome = fluxcal::fuzzing::run_in_process([] {
        const fluxcal::RunPlaceScope place({.directory = scratch});
        fluxcal::run_correction();
    });
    const std::string extrema = fluxcal::fuzzing::read_scratch_file(dir + "/minimum.out");
    fluxcal::fuzzing::empty_scratch_directory();

    if (outcome.status == 0) {
        if (!outcome.err.empty()) fail("a run that succeeds wrote on standard error");
        if (outcome.out.empty() || outcome.out[0] != ' ' ||
            std::count(outcome.out.begin(), outcome.out.end(), '\n') != 1 ||
            outcome.out.back() != '\n')
            fail("terminal line \"" + outcome.out + "\"");
        check_extrema_file(extrema);
    } else if (outcome.status == 2) {
        fluxcal::fuzzing::report_message(outcome.err);
        if (outcome.err.rfind("At line ", 0) != 0) fail("report without its locus line");
        const int statement = std::atoi(outcome.err.c_str() + 8);
        if (fluxcal::find_run_step(statement) == nullptr)
            fail("report names statement " + std::to_string(statement));
    } else {
        fail("status " + std::to_string(outcome.status) + ": " + outcome.err);
    }
    return 0;
}
