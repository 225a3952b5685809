// SPDX-License-Identifier: BSD-3-Clause
#include "files/run_place.h"

#include "files/run_error.h"

namespace fluxcal {

namespace {

thread_local RunPlace place;

}  // namespace

RunPlace& run_place() {
    return place;
}

RunPlaceScope::RunPlaceScope(const RunPlace& given) : saved_(place) {
    place = given;
}

RunPlaceScope::~RunPlaceScope() {
    place = saved_;
}

void repeat_or_stop_interrupted() {
    bool (*const interrupted)() = place.interrupted;
    if (interrupted == nullptr || !interrupted()) return;
    // The failure's own write-outs and closes are not interrupted again.
    place.interrupted = nullptr;
    raise_interrupted();
}

}  // namespace fluxcal
