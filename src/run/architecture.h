// SPDX-License-Identifier: BSD-3-Clause
// The processor architecture the tool was built for, by Debian's name for it.
#pragma once

#include <string_view>

namespace fluxcal {

constexpr std::string_view debian_architecture() {
#if defined(__x86_64__) && !defined(__ILP32__)
    return "amd64";
#elif defined(__i386__)
    return "i386";
#elif defined(__aarch64__)
    return "arm64";
#elif defined(__arm__) && defined(__ARM_PCS_VFP)
    return "armhf";
#elif defined(__arm__)
    return "armel";
#elif defined(__mips64) && defined(__MIPSEL__)
    return "mips64el";
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return "ppc64el";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#elif defined(__s390x__)
    return "s390x";
#else
    return "unknown";
#endif
}

}  // namespace fluxcal
