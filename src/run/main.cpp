// fluxcal: calibrates a measured spectrum against a response curve.
#include "files/run_error.h"
#include "files/run_start.h"

int main() {
    fluxcal::start_run();
    // The correction run is not built yet; say so rather than end as if it had succeeded.
    fluxcal::report_internal_error("the correction run is not built yet");
}
