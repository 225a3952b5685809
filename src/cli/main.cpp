// SPDX-License-Identifier: BSD-3-Clause
// fluxcal: calibrates a measured spectrum against a response curve. With no arguments it is
// one run in the current directory; arguments ask for help, the version, a check of the inputs
// or a batch of runs.
#include <cstdlib>
#include <string>

#include "batch/batch.h"
#include "batch/dir_list.h"
#include "batch/signals.h"
#include "check/input_check.h"
#include "cli/command_line.h"
#include "cli/usage.h"
#include "files/report_output.h"
#ifdef FLUXCAL_PROVENANCE
#include "provenance/batch_manifest.h"
#include "provenance/recorded_run.h"
#include "provenance/verify.h"
#endif
#include "files/run_start.h"
#include "run/build_info.h"
#include "run/correction_run.h"

namespace {

// The directories a check is asked for, chosen as a batch's are; the current directory when none
// is named at all.
int check_command(const fluxcal::cli::Command& command) {
    const fluxcal::batch::BatchRequest& request = command.batch;
    fluxcal::batch::DirList list{{"."}, {}, 0};
    if (!request.dirs.empty() || request.dirs_from)
        list = fluxcal::batch::gather_directories(request);
    if (!list.usage_error.empty()) return fluxcal::report_usage_error(list.usage_error);
    const unsigned jobs = request.jobs != 0 ? request.jobs : fluxcal::batch::available_processors();
    return fluxcal::check::check_inputs(list.dirs, {jobs, command.json});
}

// Help and the version on standard output; a text that did not reach its reader fails the
// command, as the findings of a check or the report of a batch do.
int show(const std::string& text) {
    fluxcal::ReportOutput out;
    out.write(text);
    return out.final_status(EXIT_SUCCESS);
}

#ifdef FLUXCAL_PROVENANCE
int verify_command(const fluxcal::cli::Command& command) {
    const unsigned jobs =
        command.batch.jobs != 0 ? command.batch.jobs : fluxcal::batch::available_processors();
    return fluxcal::provenance::verify_manifest(*command.verify, jobs);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    using fluxcal::cli::Action;
    // A command with arguments may be a batch, which must not be ended by a stop signal before it
    // can write its summary: the signals are held before anything else is done. The bare run
    // starts from the process's state as it was given.
    if (argc > 1) fluxcal::batch::hold_batch_signals();
    const fluxcal::cli::Command command = fluxcal::cli::parse_command_line(argc, argv);
    // The modes that write a report of their own keep SIGPIPE held, so that a reader that went
    // away is a failed write, said and counted as every failed write is.
    const bool writes_a_report = command.action == Action::check ||
                                 command.action == Action::help ||
                                 command.action == Action::version;
    if (command.action != Action::batch) fluxcal::batch::release_batch_signals(writes_a_report);
    switch (command.action) {
        case Action::bare_run:
#ifdef FLUXCAL_PROVENANCE
            if (command.manifest) return fluxcal::provenance::recorded_bare_run(*command.manifest);
#endif
            fluxcal::start_run();
            fluxcal::run_correction();
        case Action::help:
            return show(fluxcal::cli::usage_text());
        case Action::version:
            return show(fluxcal::version_text(fluxcal::build_info()));
        case Action::check:
            return check_command(command);
        case Action::batch:
#ifdef FLUXCAL_PROVENANCE
            if (command.manifest)
                return fluxcal::provenance::recorded_batch(command.batch, *command.manifest);
#endif
            return fluxcal::batch::run_batch(command.batch);
        case Action::verify:
#ifdef FLUXCAL_PROVENANCE
            return verify_command(command);
#endif
            return EXIT_FAILURE;
        case Action::usage_error:
            return fluxcal::report_usage_error(command.usage_error);
    }
    return EXIT_FAILURE;
}
