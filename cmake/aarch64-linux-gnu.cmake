# SPDX-License-Identifier: BSD-3-Clause
# Cross build for aarch64 Linux with Debian's g++-aarch64-linux-gnu; the programs it builds run
# under qemu-aarch64 (qemu-user), with the target's libraries from its sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)

# Libraries and headers from the target's sysroot only: the build machine's /usr/include is for
# another processor.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The one header-only dependency, fast_float, holds no code for any processor: its package file
# in cross/ takes its headers from the build machine without the rest of /usr/include.
set(FastFloat_DIR ${CMAKE_CURRENT_LIST_DIR}/cross CACHE PATH "fast_float for the cross build")
