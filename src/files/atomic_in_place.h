// SPDX-License-Identifier: BSD-3-Clause
// Which atomics are updated in place, by an indivisible instruction or the kernel's helper and
// never under a lock of the process's own: only those may be touched by a signal handler, or
// shared with another process through shared memory.
#pragma once

#include <atomic>
#include <cstddef>

namespace fluxcal {

// ARM before v6 (armel) has no exclusive loads and stores, so the compiler calls its atomics
// lock-free only sometimes; there GCC makes an atomic of up to four bytes a plain load or store
// with barriers, or a call to libgcc's routines over Linux's compare-and-swap helper, which is
// indivisible for every process and signal handler.
#if defined(__arm__) && defined(__linux__) && !defined(__GCC_HAVE_SYNC_COMPARE_AND_SWAP_4)
inline constexpr std::size_t kernel_helper_atomic_bytes = 4;
#else
inline constexpr std::size_t kernel_helper_atomic_bytes = 0;
#endif

template <typename T>
inline constexpr bool atomic_in_place = std::atomic<T>::is_always_lock_free ||
                                        sizeof(T) <= kernel_helper_atomic_bytes;

}  // namespace fluxcal
