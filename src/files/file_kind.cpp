// SPDX-License-Identifier: BSD-3-Clause
#include "files/file_kind.h"

#include <sys/stat.h>

namespace fluxcal {

// Tests the mode's type bits one kind at a time. A link shows only in a mode from lstat, since
// stat follows links.
const char* file_kind_words(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "no regular file";
}

}  // namespace fluxcal
