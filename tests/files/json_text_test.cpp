// SPDX-License-Identifier: BSD-3-Clause
// Byte strings as JSON strings: valid UTF-8 as it is, every other byte as \udc80 to \udcff, and
// back again.
#include "files/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace fluxcal {
namespace {

// The string starts empty because append_json_string adds to what is there, so the result is one
// JSON string with its quotes.
std::string json_of(std::string_view bytes) {
    std::string json;
    append_json_string(json, bytes);
    return json;
}

struct Case {
    const char* what;
    std::string bytes;
    std::string json;
};

// Each written by hand from RFC 8259 and the UTF-8 table of RFC 3629.
TEST(JsonText, WritesEachKindOfByteAsItsRuleSays) {
    // Bytes that include a NUL need an explicit length: without the 3, "a\0b" would end after the
    // a.
    const Case cases[] = {
        {"plain", "star_cal.dat", "\"star_cal.dat\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"control bytes and DEL", std::string("\n\t\x01\x7f", 4),
         "\"\\u000a\\u0009\\u0001\\u007f\""},
        {"NUL", std::string("a\0b", 3), "\"a\\u0000b\""},
        {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\xad",
         "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\xad\""},
        {"a lone byte", "c\xff", "\"c\\udcff\""},
        {"a lead byte cut short", "\xe2\x82", "\"\\udce2\\udc82\""},
        {"an overlong slash", "\xc0\xaf", "\"\\udcc0\\udcaf\""},
        {"a surrogate's own encoding", "\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},
        {"Latin-1", "\xe9t\xe9", "\"\\udce9t\\udce9\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json_of(c.bytes), c.json) << c.what;
        // The reader takes only what stands between the quotes, so both are cut off first.
        const std::string contents = c.json.substr(1, c.json.size() - 2);
        EXPECT_EQ(bytes_of_json_string(contents), c.bytes) << c.what;
    }
}

TEST(JsonText, EveryByteAndPairOfBytesComesBack) {
    for (int first = 0; first < 256; ++first) {
        // Steps of 17 give 0x00, 0x11 up to 0xff, so each first byte meets ASCII, continuation and
        // lead bytes: 0xc3 0x88 is a valid character, 0xc3 0x11 is not.
        for (int second = 0; second < 256; second += 17) {
            // The braces make a string of exactly two chars, even when one is NUL.
            const std::string bytes = {static_cast<char>(first), static_cast<char>(second)};
            const std::string json = json_of(bytes);
            EXPECT_EQ(bytes_of_json_string(json.substr(1, json.size() - 2)), bytes)
                << first << " " << second;
        }
    }
}

TEST(JsonText, ReadsOtherWritersEscapesAndRefusesWhatIsNoString) {
    // The surrogate pair joins as 0x10000 + (0x3d << 10) + 0x12d = U+1F52D, four bytes in UTF-8.
    EXPECT_EQ(bytes_of_json_string("\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\udd2d"),
              "/\b\f\n\r\t\xc3\xa9\xf0\x9f\x94\xad");
    for (const char* bad :
         {"\\", "\\x41", "\\u12", "\\ud83d", "\\ud83dx", "\\udc7f", "\\ude00", "a\"b", "a\nb"}) {
        EXPECT_EQ(bytes_of_json_string(bad), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace fluxcal
