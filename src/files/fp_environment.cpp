#include "files/fp_environment.h"

#include <cfenv>

namespace fluxcal {

void set_fp_environment() {
#if defined(__x86_64__) || defined(__i386__)
    const std::uint16_t control = extended_control_word;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(control));
#if defined(__SSE__)
    const std::uint32_t mxcsr = 0x1F80;  // all exceptions masked, round to nearest, flags clear
    asm volatile("ldmxcsr %0" : : "m"(mxcsr));
#endif
#else
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
#endif
}

}  // namespace fluxcal
