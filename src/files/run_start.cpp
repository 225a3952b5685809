// SPDX-License-Identifier: BSD-3-Clause
#include "files/run_start.h"

#include <new>

#include "files/fp_environment.h"
#include "files/fp_signal.h"
#include "files/run_error.h"
#include "files/unit_operations.h"
#include "files/unit_table.h"

namespace fluxcal {

void start_run() {
    // Installed first, so that an allocation refused while the streams are being connected already
    // gets the out-of-memory report.
    std::set_new_handler(report_out_of_memory);
    preconnect_standard_streams();
    set_fp_environment();
    set_signal_dispositions();
}

void stop() {
    // Must come first, as end_process does not return.
    close_all_units();
    end_process(ExitStatus::success);
}

}  // namespace fluxcal
