# SPDX-License-Identifier: BSD-3-Clause
# Cross build for one of Debian's architectures with its cross compiler (g++-TRIPLE), chosen by
# -DFLUXCAL_CROSS_ARCH=NAME; the programs it builds run under qemu-user with the target's
# libraries from its sysroot /usr/TRIPLE.
set(FLUXCAL_CROSS_ARCH "" CACHE STRING "The architecture to cross-build for")

# Each target: its name, the GNU triple of Debian's cross compiler, qemu-user's program, the core
# qemu emulates ("-" for its default), and the Debian architecture its package carries. armel
# runs on an ARMv5 core, the architecture's baseline, which has no exclusive loads and stores (its
# VFP unit holds the C library's floating-point environment, which the soft-float arithmetic never
# reads); mips64el on a MIPS64 release 2 core, its baseline, as qemu's default core keeps the
# floating-point control register at zero whatever is written to it.
set(fluxcal_cross_targets
  "aarch64 aarch64-linux-gnu qemu-aarch64 - arm64"
  "armel arm-linux-gnueabi qemu-arm arm926 armel"
  "armhf arm-linux-gnueabihf qemu-arm - armhf"
  "i386 i686-linux-gnu qemu-i386 - i386"
  "mips64el mips64el-linux-gnuabi64 qemu-mips64el MIPS64R2-generic mips64el"
  "ppc64el powerpc64le-linux-gnu qemu-ppc64le - ppc64el"
  "riscv64 riscv64-linux-gnu qemu-riscv64 - riscv64"
  "s390x s390x-linux-gnu qemu-s390x - s390x")

set(fluxcal_cross_names)
foreach(target ${fluxcal_cross_targets})
  string(REPLACE " " ";" fields "${target}")
  list(GET fields 0 name)
  list(APPEND fluxcal_cross_names ${name})
  if(name STREQUAL FLUXCAL_CROSS_ARCH)
    list(GET fields 1 fluxcal_cross_triple)
    list(GET fields 2 fluxcal_cross_qemu)
    list(GET fields 3 fluxcal_cross_cpu)
    list(GET fields 4 FLUXCAL_DEBIAN_ARCHITECTURE)
  endif()
endforeach()
if(NOT fluxcal_cross_triple)
  string(REPLACE ";" ", " names "${fluxcal_cross_names}")
  message(FATAL_ERROR "FLUXCAL_CROSS_ARCH (make check-cross ARCH=...) names the target, one of: "
                      "${names}; it is '${FLUXCAL_CROSS_ARCH}'")
endif()
# The compiler's own checks configure a project of their own with this file, and need the name.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FLUXCAL_CROSS_ARCH)

string(REGEX REPLACE "-.*" "" processor ${fluxcal_cross_triple})
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
set(CMAKE_C_COMPILER ${fluxcal_cross_triple}-gcc)
set(CMAKE_CXX_COMPILER ${fluxcal_cross_triple}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR ${fluxcal_cross_qemu} -L /usr/${fluxcal_cross_triple})
if(NOT fluxcal_cross_cpu STREQUAL "-")
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu ${fluxcal_cross_cpu})
endif()

# Debian's multiarch directory of the target's libraries (nettle-dev:ARCH): the triple, but
# i386 for 32-bit x86.
string(REPLACE "i686-" "i386-" FLUXCAL_CROSS_MULTIARCH ${fluxcal_cross_triple})

# 32-bit x86 gets SSE2 for binary64 from CMakeLists.txt, as a native build does. The extended
# format is the software one there, as on every processor but x86-64.

# Libraries and headers from the target's sysroot only: the build machine's /usr/include is for
# another processor.
set(CMAKE_FIND_ROOT_PATH /usr/${fluxcal_cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The one header-only dependency, fast_float, holds no code for any processor: its package file
# in cross/ takes its headers from the build machine without the rest of /usr/include.
set(FastFloat_DIR ${CMAKE_CURRENT_LIST_DIR}/cross CACHE PATH "fast_float for the cross build")
