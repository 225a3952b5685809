// SPDX-License-Identifier: BSD-3-Clause
// The exit statuses of the tool's own commands, beside those of a run (files/run_error.h).
#pragma once

namespace fluxcal::cli {

// The sysexits convention's status for a mistaken command line: nothing is read or run.
inline constexpr int status_usage = 64;

// A check: nothing to say (notes never count), warnings only, or a run would fail.
inline constexpr int check_clean = 0;
inline constexpr int check_warnings = 1;
inline constexpr int check_fails = 2;

}  // namespace fluxcal::cli
