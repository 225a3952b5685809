// SPDX-License-Identifier: BSD-3-Clause
#include "provenance/scratch_dir.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fluxcal::provenance {

namespace {

std::string scratch_template() {
    // Only an absolute TMPDIR counts; an unset, empty or relative one falls back to /tmp.
    const char* base = std::getenv("TMPDIR");
    std::string path = base != nullptr && base[0] == '/' ? base : "/tmp";
    // "/var/tmp//" becomes "/var/tmp"; the size check keeps a lone "/" from being emptied.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path + "/fluxcal-verify-XXXXXX";
}

// Called by nftw for each entry. FTW_DP marks a directory whose contents were already visited, so
// rmdir finds it empty unless a removal failed. Returning 0 even then keeps the walk going.
int remove_entry(const char* path, const struct stat*, int kind, FTW*) {
    (void)(kind == FTW_DP ? rmdir(path) : unlink(path));
    return 0;
}

bool write_all(int descriptor, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        // A write may take only part of the bytes, so the loop moves on by what was written; a
        // count of 0 ends it as a failure rather than looping forever.
        if (written <= 0) return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

std::optional<FileDigest> copy_digesting(int source, int target) {
    Sha256 hash;
    FileDigest digest;
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(source, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        // Written and hashed from the same buffer, so the digest describes the copy even if the
        // source changes meanwhile.
        if (!write_all(target, buffer, static_cast<std::size_t>(count))) return std::nullopt;
        hash.add(buffer, static_cast<std::size_t>(count));
        digest.size += count;
    }
    digest.sha256 = hash.hex();
    return digest;
}

}  // namespace

ScratchDir::ScratchDir() {
    std::string path = scratch_template();
    // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated buffer. On failure
    // path_ stays empty and the destructor removes nothing.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) return;
    path_ = name.data();
    descriptor_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

ScratchDir::~ScratchDir() {
    if (descriptor_ >= 0) close(descriptor_);
    // FTW_DEPTH visits contents before their directory; FTW_PHYS keeps the walk from following
    // symbolic links out of the tree.
    if (!path_.empty()) nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

bool ScratchDir::make_parents(const std::string& name) {
    // For "a/b/c" this makes "a", then "a/b"; the last component is left to the caller. A
    // directory that already exists is accepted, since several files may share it.
    for (std::size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
        const std::string parent = name.substr(0, slash);
        if (mkdirat(descriptor_, parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

std::optional<FileDigest> ScratchDir::copy_in(int from, const std::string& name) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; anything but a regular
    // file is then refused with EINVAL.
    const int source = openat(from, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (source < 0) return std::nullopt;
    struct stat status {};
    if (fstat(source, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int error = errno;
        close(source);
        errno = S_ISREG(status.st_mode) ? error : EINVAL;
        return std::nullopt;
    }
    std::optional<FileDigest> digest;
    // O_EXCL makes a second copy to the same name fail with EEXIST instead of overwriting the
    // first.
    const int target = make_parents(name) ? openat(descriptor_, name.c_str(),
                                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                                          : -1;
    if (target >= 0) {
        digest = copy_digesting(source, target);
        // A write error may surface only at close, so a failed close voids the digest.
        if (close(target) != 0) digest.reset();
    }
    const int error = errno;
    close(source);
    errno = error;
    return digest;
}

bool stays_inside(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        // Compares whole components: "a/../b" is refused, "a..b" is accepted. Without a further
        // slash, npos as the length takes the rest of the name.
        const std::string_view part = std::string_view(name).substr(
            start, slash == std::string::npos ? slash : slash - start);
        if (part == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

}  // namespace fluxcal::provenance
