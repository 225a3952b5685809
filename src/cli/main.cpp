// SPDX-License-Identifier: BSD-3-Clause
// fluxcal: calibrates a measured spectrum against a response curve. With no arguments it is
// one run in the current directory; arguments ask for help, the version, a check of the inputs
// or a batch of runs.
#include <cstdlib>

#include "cli/batch.h"
#include "cli/command_line.h"
#include "cli/dir_list.h"
#include "cli/exit_status.h"
#include "cli/input_check.h"
#include "cli/output.h"
#include "cli/usage.h"
#include "files/run_start.h"
#include "run/build_info.h"
#include "run/correction_run.h"

namespace {

int usage_error(const std::string& line) {
    fluxcal::cli::write_text(2, line + "\n");
    return fluxcal::cli::status_usage;
}

unsigned jobs_of(const fluxcal::cli::BatchRequest& request) {
    return request.jobs != 0 ? request.jobs : fluxcal::cli::available_processors();
}

int batch_command(const fluxcal::cli::BatchRequest& request) {
    const fluxcal::cli::DirList list = fluxcal::cli::gather_directories(request);
    if (!list.usage_error.empty()) return usage_error(list.usage_error);
    return fluxcal::cli::run_batch(list.dirs, jobs_of(request));
}

// The current directory when no directory is named at all.
int check_command(const fluxcal::cli::Command& command) {
    const fluxcal::cli::BatchRequest& request = command.batch;
    fluxcal::cli::DirList list{{"."}, {}};
    if (!request.dirs.empty() || request.dirs_from) list = gather_directories(request, false);
    if (!list.usage_error.empty()) return usage_error(list.usage_error);
    return fluxcal::cli::check_inputs(list.dirs, {jobs_of(request), command.json});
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
            fluxcal::cli::write_text(1, fluxcal::cli::usage_text());
            return EXIT_SUCCESS;
        case Action::version:
            fluxcal::cli::write_text(1, fluxcal::version_text(fluxcal::build_info()));
            return EXIT_SUCCESS;
        case Action::check:
            return check_command(command);
        case Action::batch:
            return batch_command(command.batch);
        case Action::usage_error:
            return usage_error(command.usage_error);
    }
    return EXIT_FAILURE;
}
