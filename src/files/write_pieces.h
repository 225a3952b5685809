// SPDX-License-Identifier: BSD-3-Clause
// Writing a message given in pieces with one call, as one write where the descriptor takes it.
#pragma once

#include <sys/uio.h>

namespace fluxcal {

// Writes the pieces in order, going on from the first byte not taken after a partial write and
// again after an interruption; an error or a write that takes nothing ends it, the rest lost.
// The pieces are used up as they are written. Safe in a signal handler: it only calls writev.
void write_pieces(int descriptor, iovec* pieces, int count);

}  // namespace fluxcal
