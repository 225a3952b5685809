// SPDX-License-Identifier: BSD-3-Clause
// The exit statuses of a check, beside those of a run (files/run_error.h).
#pragma once

namespace fluxcal::check {

// A check: nothing to say (notes never count), warnings only, or a run would fail.
inline constexpr int check_clean = 0;
inline constexpr int check_warnings = 1;
inline constexpr int check_fails = 2;

}  // namespace fluxcal::check
