// SPDX-License-Identifier: BSD-3-Clause
// A file's kind as the words a refusal names it by.
#pragma once

#include <sys/types.h>

namespace fluxcal {

// "a symbolic link", "a named pipe", "a directory", "a socket", "a character device",
// "a block device", or "no regular file" for any other kind; what the file's mode says it is.
const char* file_kind_words(mode_t mode);

}  // namespace fluxcal
