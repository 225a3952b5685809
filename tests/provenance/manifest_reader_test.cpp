// SPDX-License-Identifier: BSD-3-Clause
// A manifest's line read back, and what is refused as no record.
#include "provenance/manifest_reader.h"

#include <gtest/gtest.h>

namespace fluxcal::provenance {
namespace {

const std::string line =
    R"({"directory":"c\udcff","status":2,"statement":61,"step":"reading the spectrum header",)"
    R"("version":"1.0.0","commit":"unknown","extended":"software","architecture":"s390x",)"
    R"("stdout_sha256":"00","files":[{"name":"fluxcal.in","role":"input","size":187,"sha256":"ab"},)"
    R"( {"name":"x y","role":"output","size":null,"sha256":null}]})";

TEST(ManifestReader, ReadsWhatAVerificationNeeds) {
    const auto run = read_manifest_line(line);
    ASSERT_TRUE(run);
    // The lone surrogate stands for a raw byte, 0xDCFF - 0xDC00 = 0xFF, so a name that is not
    // UTF-8 survives.
    EXPECT_EQ(run->directory, "c\xff");
    EXPECT_EQ(run->status, 2);
    EXPECT_EQ(run->architecture, "s390x");
    EXPECT_EQ(run->stdout_sha256, "00");
    ASSERT_EQ(run->files.size(), 2u);
    EXPECT_EQ(run->files[0].name, "fluxcal.in");
    EXPECT_FALSE(run->files[0].output);
    EXPECT_EQ(run->files[0].size, 187);
    EXPECT_EQ(run->files[0].sha256, "ab");
    EXPECT_EQ(run->files[1].name, "x y");
    EXPECT_TRUE(run->files[1].output);
    // A null size or digest reads as absent, not as zero or an empty string.
    EXPECT_EQ(run->files[1].size, std::nullopt);
    EXPECT_EQ(run->files[1].sha256, std::nullopt);
}

// Replaces the first match only, in a copy. The old text must occur in the record: otherwise find
// gives npos and replace throws std::out_of_range.
std::string with(const std::string& old, const std::string& now) {
    std::string text = line;
    text.replace(text.find(old), old.size(), now);
    return text;
}

TEST(ManifestReader, RefusesWhatIsNoRecord) {
    const std::string refused[] = {
        "",
        "[]",
        line + "x",
        line.substr(0, line.size() - 1),
        with(R"("status":2)", R"("status":"2")"),
        with(R"("directory":"c\udcff",)", ""),
        with(R"("role":"input")", R"("role":"read")"),
        with(R"("size":187)", R"("size":1.5)"),
        with(R"("files":[)", R"("files":{)"),
        with(R"(c\udcff)", R"(c\udc7f)"),
        std::string(40, '[') + std::string(40, ']'),
    };
    for (const std::string& text : refused)
        EXPECT_EQ(read_manifest_line(text), std::nullopt) << text;
}

}  // namespace
}  // namespace fluxcal::provenance
