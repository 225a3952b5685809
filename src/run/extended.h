// SPDX-License-Identifier: BSD-3-Clause
// The one extended type of the run's arithmetic, chosen at compile time: the x87 unit's long
// double where it has a 64-bit significand, the software format everywhere else, and on x86-64
// too when the build asks for it (FLUXCAL_SOFT_EXTENDED). Both give the same bits.
#pragma once

#include <string_view>

#if defined(__x86_64__) && !defined(FLUXCAL_SOFT_EXTENDED)
#include "run/x87_extended.h"
#else
#include "run/soft_chain_value.h"
#include "run/soft_extended.h"
#endif

namespace fluxcal {

// The form a chain of the run is evaluated in first. The software format's chains run on its
// short paths alone and give a NaN where an operation leaves them, and are then evaluated again
// in Extended; the x87 unit has no such second form.
#if defined(__x86_64__) && !defined(FLUXCAL_SOFT_EXTENDED)
using Extended = X87Extended;
using ExtendedShortForm = X87Extended;
inline constexpr std::string_view extended_format_kind = "x87";
#else
using Extended = SoftExtended;
using ExtendedShortForm = SoftChainValue;
inline constexpr std::string_view extended_format_kind = "software";
#endif

}  // namespace fluxcal
