// SPDX-License-Identifier: BSD-3-Clause
// SHA-256 digests, computed by nettle, written as 64 lower-case hexadecimal digits.
#pragma once

#include <nettle/sha2.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fluxcal::provenance {

inline constexpr std::size_t sha256_hex_length = 64;

// A digest made piece by piece.
class Sha256 {
  public:
    Sha256();
    void add(const void* bytes, std::size_t count);
    // The digest of every byte added; the object is then ready for new bytes.
    std::string hex();

  private:
    sha256_ctx context_;
};

std::string sha256_hex(std::string_view bytes);

// A file's size and digest.
struct FileDigest {
    std::int64_t size = 0;
    std::string sha256;
};

// The digest of the whole file open on the descriptor, read from its start whatever the
// descriptor's offset; empty with errno set when a read fails. Allocates nothing, so a forked
// child may call it.
std::optional<FileDigest> digest_of_descriptor(int descriptor);

// The same for a path, relative to the directory descriptor (AT_FDCWD for the current one).
std::optional<FileDigest> digest_of_file(int directory, const std::string& path);

}  // namespace fluxcal::provenance
