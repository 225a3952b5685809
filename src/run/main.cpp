// fluxcal: calibrates a measured spectrum against a response curve.
#include "files/run_start.h"
#include "run/correction_run.h"

int main() {
    fluxcal::start_run();
    fluxcal::run_correction();
}
