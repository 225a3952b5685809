// SPDX-License-Identifier: BSD-3-Clause
#include "support/scratch_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/child.h"

namespace fluxcal::testing {

// Gives a test a directory with a unique name and small helpers to fill and inspect it. The
// constructor creates the directory and the destructor removes it with its contents, so paths
// taken from the object are good only while it lives. The helpers work on full paths and hold no
// state.
ScratchDir::ScratchDir() {
    char pattern[] = "/tmp/fluxcal-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // mkdtemp creates the directory for its owner alone; a child that dropped root must also enter
    // it and create files.
    chmod(path_.c_str(), 0777);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing from the destructor.
    std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& content, mode_t mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }
    // The inner block has closed the stream, so the content is flushed by now; chmod sets the
    // exact mode whatever the umask.
    chmod(path.c_str(), mode);
    // Only root can give a file away; an ordinary user's files stay its own.
    if (geteuid() == 0 && chown(path.c_str(), unprivileged_uid(), unprivileged_gid()) != 0) {
        throw std::runtime_error("chown failed");
    }
}

bool file_exists(const std::string& path) {
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

mode_t file_mode(const std::string& path) {
    // Zero-filled, so a path that stat cannot read yields mode 0.
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

off_t file_size(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_size;
}

}  // namespace fluxcal::testing
