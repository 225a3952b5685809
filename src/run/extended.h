// The one extended type of the run's arithmetic, chosen at compile time: the x87 unit's long
// double where it has a 64-bit significand, the software format everywhere else, and on x86-64
// too when the build asks for it (FLUXCAL_SOFT_EXTENDED). Both give the same bits.
#pragma once

#if defined(__x86_64__) && !defined(FLUXCAL_SOFT_EXTENDED)
#include "run/x87_extended.h"
#else
#include "run/soft_extended.h"
#endif

namespace fluxcal {

#if defined(__x86_64__) && !defined(FLUXCAL_SOFT_EXTENDED)
using Extended = X87Extended;
#else
using Extended = SoftExtended;
#endif

}  // namespace fluxcal
