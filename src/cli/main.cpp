// SPDX-License-Identifier: BSD-3-Clause
// fluxcal: calibrates a measured spectrum against a response curve. With no arguments it is
// one run in the current directory; arguments ask for help, the version, or a batch of runs.
#include <cstdlib>

#include "cli/batch.h"
#include "cli/command_line.h"
#include "cli/dir_list.h"
#include "cli/input_check.h"
#include "cli/output.h"
#include "cli/usage.h"
#include "files/run_start.h"
#include "run/build_info.h"
#include "run/correction_run.h"

namespace {

// The sysexits convention's status for a mistaken command line.
constexpr int status_usage = 64;

int usage_error(const std::string& line) {
    fluxcal::cli::write_text(2, line + "\n");
    return status_usage;
}

int run_batch(const fluxcal::cli::BatchRequest& request) {
    const fluxcal::cli::DirList list = fluxcal::cli::gather_directories(request);
    if (!list.usage_error.empty()) return usage_error(list.usage_error);
    const unsigned jobs = request.jobs != 0 ? request.jobs : fluxcal::cli::available_processors();
    return fluxcal::cli::run_batch(list.dirs, jobs);
}

}  // namespace

int main(int argc, char** argv) {
    using fluxcal::cli::Action;
    const fluxcal::cli::Command command = fluxcal::cli::parse_command_line(argc, argv);
    switch (command.action) {
        case Action::bare_run:
            fluxcal::start_run();
            fluxcal::run_correction();
        case Action::help:
            fluxcal::cli::write_text(1, fluxcal::cli::usage_text);
            return EXIT_SUCCESS;
        case Action::version:
            fluxcal::cli::write_text(1, fluxcal::version_text(fluxcal::build_info()));
            return EXIT_SUCCESS;
        case Action::check:
            return fluxcal::check_inputs(command.check_dirs);
        case Action::batch:
            return run_batch(command.batch);
        case Action::usage_error:
            return usage_error(command.usage_error);
    }
    return EXIT_FAILURE;
}
