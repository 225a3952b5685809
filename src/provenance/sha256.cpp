// SPDX-License-Identifier: BSD-3-Clause
#include "provenance/sha256.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace fluxcal::provenance {

namespace {

// Each byte gives two digits, high half first: 0x3c becomes "3" (0x3c >> 4) and "c" (0x3c & 15 is
// 12).
std::string hex_of(const std::uint8_t* digest, std::size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

}  // namespace

Sha256::Sha256() : context_{} {
    sha256_init(&context_);
}

void Sha256::add(const void* bytes, std::size_t count) {
    sha256_update(&context_, count, static_cast<const std::uint8_t*>(bytes));
}

std::string Sha256::hex() {
    // The 32 digest bytes become the 64 digits that sha256_hex_length stands for.
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context_, sizeof digest, digest);
    return hex_of(digest, sizeof digest);
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 hash;
    hash.add(bytes.data(), bytes.size());
    return hash.hex();
}

std::optional<FileDigest> digest_of_descriptor(int descriptor) {
    Sha256 hash;
    FileDigest digest;
    char buffer[65536];
    for (;;) {
        // digest.size doubles as the read offset: after a first block of 65536 bytes the next read
        // starts at 65536. pread leaves the descriptor's own position alone, so whoever else reads
        // through it is undisturbed; a descriptor that cannot seek, such as a pipe, fails here.
        const ssize_t count = pread(descriptor, buffer, sizeof buffer, digest.size);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        hash.add(buffer, static_cast<std::size_t>(count));
        digest.size += count;
    }
    digest.sha256 = hash.hex();
    return digest;
}

std::optional<FileDigest> digest_of_file(int directory, const std::string& path) {
    const int descriptor = openat(directory, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return std::nullopt;
    auto digest = digest_of_descriptor(descriptor);
    // close may change errno, and callers tell a missing file from other failures by it, so the
    // value from the read is put back.
    const int error = errno;
    close(descriptor);
    errno = error;
    return digest;
}

}  // namespace fluxcal::provenance
