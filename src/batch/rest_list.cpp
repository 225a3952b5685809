// SPDX-License-Identifier: BSD-3-Clause
#include "batch/rest_list.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/report_output.h"

namespace fluxcal::batch {

namespace {

// A line feed would make two lines of one name: the list cannot hold it.
bool listable(std::string_view name) {
    return name.find('\n') == std::string_view::npos;
}

// The mode a file made by open(..., 0666) would have.
mode_t created_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool RestList::start(const DirNames& names) {
    std::string text;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (listable(names[index])) text.append(names[index]).append("\n");
    }
    return replace_with(text);
}

int RestList::finish(const DirNames& names, const RunBoard& board) {
    std::string text;
    int status = 0;
    for (std::size_t index = 0; index < names.size(); ++index) {
        const Outcome outcome = board.outcome(index);
        if (outcome != Outcome::not_run && outcome != Outcome::killed) continue;
        if (!listable(names[index])) {
            write_text(2, "fluxcal: " + quoted(names[index]) + " is left out of " + quoted(path_) +
                              ": its name holds a line feed\n");
            status = status_cannot_create;
            continue;
        }
        text.append(names[index]).append("\n");
    }
    return replace_with(text) ? status : status_cannot_create;
}

// Written beside under a name of its own, made safe on the disk, then renamed into place: the
// list is at each instant either the old one or the new one, whole.
bool RestList::replace_with(const std::string& text) {
    // A rename would put the list in the place of a device or a pipe (/dev/stdout) itself.
    struct stat found {};
    if (stat(path_.c_str(), &found) == 0 && !S_ISREG(found.st_mode)) {
        complain("cannot replace", "it is no regular file");
        return false;
    }
    std::string beside = path_ + ".XXXXXX";
    const int descriptor = mkostemp(beside.data(), O_CLOEXEC);
    if (descriptor < 0) {
        complain("cannot create", std::strerror(errno));
        return false;
    }
    bool written = write_text(descriptor, text) && fchmod(descriptor, created_mode()) == 0 &&
                   fdatasync(descriptor) == 0;
    int error_number = written ? 0 : errno;
    if (close(descriptor) != 0 && written) {
        written = false;
        error_number = errno;
    }
    if (written && rename(beside.c_str(), path_.c_str()) != 0) {
        written = false;
        error_number = errno;
    }
    if (written) return true;
    unlink(beside.c_str());
    complain("cannot write", std::strerror(error_number));
    return false;
}

void RestList::complain(const char* what, const char* reason) const {
    write_text(2, std::string("fluxcal: ") + what + " the list of the directories left " +
                      quoted(path_) + ": " + reason + "\n");
}

}  // namespace fluxcal::batch
