// SPDX-License-Identifier: BSD-3-Clause
#include "files/run_watch.h"

namespace fluxcal {

namespace {
// As the rest of a run's state, the watch is the calling thread's (files/run_place.h).
thread_local const RunWatch* watch_in_use = nullptr;
}  // namespace

void watch_run(const RunWatch* watch) {
    watch_in_use = watch;
}

const RunWatch* run_watch() {
    return watch_in_use;
}

bool channel_wrote(const Channel& channel) {
    return channel.written || channel.dirty_count > 0 || channel.cut_position >= 0;
}

}  // namespace fluxcal
