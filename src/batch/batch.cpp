// SPDX-License-Identifier: BSD-3-Clause
#include "batch/batch.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "batch/batch_report.h"
#include "batch/board.h"
#include "batch/coordinator.h"
#include "batch/dir_list.h"
#include "batch/dir_names.h"
#include "batch/line_output.h"
#include "batch/rest_list.h"
#include "batch/signals.h"
#include "batch/worker_pool.h"
#include "files/report_output.h"
#include "files/usage_error.h"

namespace fluxcal::batch {

namespace {

// Gives every standard descriptor a file, so that no descriptor the batch opens is one of them.
void fill_standard_descriptors() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        // open takes the lowest free number, so going upwards puts /dev/null exactly on the
        // missing one: with 0 and 1 open and 2 closed, it lands on 2.
        if (fcntl(descriptor, F_GETFD) < 0) open("/dev/null", O_RDWR);
    }
}

// Reads errno, so call it straight after the step that failed; the status it returns is meant to
// be passed on as the batch's own.
int cannot(const char* what) {
    write_text(2, std::string("fluxcal: cannot ") + what + ": " + std::strerror(errno) + "\n");
    return status_cannot_start;
}

// The names now live in the shared table: the memory of the list goes back to the system, so
// that the processes forked from here on copy no table of it.
void give_back_list(DirList& list) {
    // Swapping with an empty temporary frees the vector's storage, where clear() would keep its
    // capacity.
    std::vector<std::string>().swap(list.dirs);
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// The batch over a list of its own, once the list and --rest are in place.
int run_over(const DirNames& dirs, unsigned jobs, const RunHook* run_hook, SignalSource& signals,
             std::optional<RestList>& rest) {
    // At least one job and no more than there are directories: 8 jobs over 3 directories give 3,
    // and an empty list still gives 1.
    const std::size_t job_count =
        std::min<std::size_t>(std::max(jobs, 1u), std::max<std::size_t>(dirs.size(), 1));
    RunBoard board(dirs.size(), worker_slots(job_count));
    if (!board.ready()) return cannot("share the batch's board with its workers");
    LineOutput output;
    BatchReport report(dirs, board, output);
    const int null_input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int status = 0;
    {
        // The enclosing block destroys the coordinator and then the pool before null_input is
        // closed and while the board, output and report they refer to still exist.
        WorkerPool pool({&dirs,
                         &board,
                         &signals,
                         null_input,
                         run_hook,
                         {output.written_descriptor()},
                         job_count},
                        report);
        Coordinator coordinator({board, signals, output, report, pool});
        coordinator.run();
        report.write_end();
        status = report.status();
        // Taking the larger value means the rest list can raise the report's status but not hide
        // it.
        if (rest) status = std::max(status, rest->finish(dirs, board));
        status = coordinator.finish_output(status);
    }
    if (null_input >= 0) close(null_input);
    return status;
}

}  // namespace

int run_batch(const BatchRequest& request) {
    // Has to precede the signal source, whose own descriptor could otherwise land on a closed 0, 1
    // or 2.
    fill_standard_descriptors();
    SignalSource signals;
    if (signals.descriptor() < 0) return cannot("wait for the batch's signals");
    DirList list = gather_directories(request, &signals);
    if (!list.usage_error.empty()) return report_usage_error(list.usage_error);
    if (list.interrupted_by != 0) {
        write_text(2, "fluxcal: interrupted by " + signal_name(list.interrupted_by) +
                          " while reading the list of directories; nothing was run\n");
        return signal_status_base + list.interrupted_by;
    }
    // Built and checked before give_back_list, which leaves list.dirs empty.
    const DirNames dirs(list.dirs);
    if (!dirs.ready()) return cannot("keep the list of directories");
    give_back_list(list);
    std::optional<RestList> rest;
    if (request.rest_file) {
        rest.emplace(*request.rest_file);
        // A rest list that can't be started ends the batch here, before run_over sets up the
        // worker pool.
        if (!rest->start(dirs)) return status_cannot_create;
    }
    return run_over(dirs, request.jobs != 0 ? request.jobs : available_processors(),
                    request.run_hook, signals, rest);
}

// Counts the processors this process may run on, so one pinned to 2 of 16 gets 2; if the affinity
// call fails, the online count serves, and 1 if that is unknown too.
unsigned available_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace fluxcal::batch
