// SPDX-License-Identifier: BSD-3-Clause
// The digests against the examples of FIPS 180-2 (appendix B), and a file read in pieces.
#include "provenance/sha256.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/scratch_dir.h"

namespace fluxcal::provenance {
namespace {

constexpr const char* abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr const char* two_blocks =
    "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
constexpr const char* million_a =
    "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
constexpr const char* empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(Sha256, GivesTheStandardsExamples) {
    EXPECT_EQ(sha256_hex(""), empty);
    EXPECT_EQ(sha256_hex("abc"), abc);
    EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"), two_blocks);
    Sha256 pieces;
    pieces.add("ab", 2);
    pieces.add("c", 1);
    EXPECT_EQ(pieces.hex(), abc);
    EXPECT_EQ(pieces.hex(), empty);  // ready for new bytes
}

// A million bytes, more than one read's buffer, from a descriptor left at its end.
TEST(Sha256, DigestsAWholeFileWhateverItsOffset) {
    testing::ScratchDir scratch;
    testing::write_file(scratch.file("a"), std::string(1000000, 'a'));
    const int descriptor = open(scratch.file("a").c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(lseek(descriptor, 0, SEEK_END), 1000000);
    const auto digest = digest_of_descriptor(descriptor);
    EXPECT_EQ(lseek(descriptor, 0, SEEK_CUR), 1000000);
    close(descriptor);
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->size, 1000000);
    EXPECT_EQ(digest->sha256, million_a);
    const int directory = open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(digest_of_file(directory, "a")->sha256, million_a);
    EXPECT_FALSE(digest_of_file(directory, "missing"));
    close(directory);
}

}  // namespace
}  // namespace fluxcal::provenance
