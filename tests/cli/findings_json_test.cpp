// SPDX-License-Identifier: BSD-3-Clause
// A check's findings as a line of JSON, written out by hand: texts of any bytes (UTF-8 kept,
// every other byte as the lone surrogate that stands for it), the nulls of a finding without a
// place, and the separators of several findings. Python's own JSON reader then gives every byte
// back.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

#include "check/findings.h"
#include "support/child.h"
#include "support/scratch_dir.h"
#include "support/tool_exec.h"

namespace fluxcal::check {
namespace {

std::string empty_line_for(const std::string& directory) {
    return "{\"directory\":\"" + directory +
           "\",\"status\":0,\"result\":\"nothing to say; the run would go through\","
           "\"findings\":[]}";
}

TEST(FindingsJson, TextsOfAnyBytes) {
    struct Case {
        std::string bytes;
        std::string json;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xc0\xaf", "\\udcc0\\udcaf"},                        // an overlong slash
        {"\xe0\x9f\xbf", "\\udce0\\udc9f\\udcbf"},             // an overlong three-byte form
        {"\xf0\x8f\xbf\xbf", "\\udcf0\\udc8f\\udcbf\\udcbf"},  // an overlong four-byte form
        {"\xed\xa0\x80", "\\udced\\udca0\\udc80"},             // the surrogate U+D800
        {"\xf4\x90\x80\x80", "\\udcf4\\udc90\\udc80\\udc80"},  // U+110000, past the last
        {"\xf5\x80\x80\x80", "\\udcf5\\udc80\\udc80\\udc80"},  // a lead no code point has
        {"\xff", "\\udcff"},                                   // not "\u00ff", which is a real ÿ
        {"\x80", "\\udc80"},                                   // a continuation alone
        {"\xc3\xbf", "\xc3\xbf"},                              // ÿ itself
        {"\xed\x9f\xbf\xee\x80\x80", "\xed\x9f\xbf\xee\x80\x80"},  // U+D7FF and U+E000
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},                  // U+10FFFF, the last
        {"ab\xe2\x82\xac", "ab\xe2\x82\xac"},                      // € at the end
        {"ab\xe2\x82", "ab\\udce2\\udc82"},                        // cut short at the end
        {"\xc3", "\\udcc3"},                                       // a lead alone at the end
        {"\xc3"
         "A",
         "\\udcc3A"},  // a lead before ASCII
        {"\xc3\xbf\xff", "\xc3\xbf\\udcff"},
        {"\x7f", "\\u007f"},
        {std::string("\0\x1f\n", 3), "\\u0000\\u001f\\u000a"},
        {"say \"a\\b\"", "say \\\"a\\\\b\\\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findings_json(c.bytes, Findings{}), empty_line_for(c.json)) << c.json;
}

constexpr const char* nulls_of_no_place =
    "\"record\":null,\"columns\":null,\"statement\":null,\"step\":null";

TEST(FindingsJson, AFindingWithoutARecordHasNulls) {
    Findings findings;
    findings.about_file("spec.dat");
    findings.warn("point-count-differs", "counts differ");
    EXPECT_EQ(findings_json("d", findings),
              std::string("{\"directory\":\"d\",\"status\":1,\"result\":\"1 warning; nothing stops "
                          "the run\",\"findings\":[{\"code\":\"point-count-differs\",\"severity\":"
                          "\"warning\",\"file\":\"spec.dat\",") +
                  nulls_of_no_place + ",\"message\":\"counts differ\"}]}");
}

// Two and three findings: a comma between each two, none before the first or after the last.
TEST(FindingsJson, SeveralFindingsOnOneLine) {
    Findings findings;
    findings.fail_to_check("check-incomplete", "first");
    findings.about_file("spec.dat");
    findings.note("header-value-digits-shown", "second", {1, 47, 55});
    const std::string first = std::string(
                                  "{\"code\":\"check-incomplete\",\"severity\":\"error\","
                                  "\"file\":null,") +
                              nulls_of_no_place + ",\"message\":\"first\"}";
    const std::string second =
        "{\"code\":\"header-value-digits-shown\",\"severity\":\"note\",\"file\":\"spec.dat\","
        "\"record\":1,\"columns\":[47,55],\"statement\":null,\"step\":null,\"message\":"
        "\"second\"}";
    const std::string head =
        "{\"directory\":\"d\",\"status\":2,\"result\":\"the check could not read every input\","
        "\"findings\":[";
    EXPECT_EQ(findings_json("d", findings), head + first + "," + second + "]}");

    findings.fail("end-of-file", 67, 6, "End of file", {7, 1, 1});
    const std::string third =
        "{\"code\":\"end-of-file\",\"severity\":\"error\",\"file\":\"spec.dat\",\"record\":7,"
        "\"columns\":[1,1],\"statement\":67,\"step\":\"reading point 6 of the spectrum\","
        "\"message\":\"End of file\"}";
    const std::string failing_head =
        "{\"directory\":\"d\",\"status\":2,\"result\":\"the run would fail at statement 67, "
        "reading point 6 of the spectrum\",\"findings\":[";
    EXPECT_EQ(findings_json("d", findings),
              failing_head + first + "," + second + "," + third + "]}");
}

// Every byte value, and the sequences around the edges of UTF-8, back through Python's JSON
// reader and its surrogateescape: the bytes the line was made of, exactly.
TEST(FindingsJson, PythonGetsTheBytesBack) {
    if (!testing::program_succeeds("/usr/bin/python3", {"-c", "import json"}))
        GTEST_SKIP() << "needs /usr/bin/python3";
    std::string bytes;
    for (int c = 0; c < 256; ++c)
        bytes += static_cast<char>(c);
    bytes += "\xc3\xbf|\xe2\x82\xac|\xf0\x9f\x98\x80|\xed\xa0\x80|\xf4\x90\x80\x80|\xe2\x82";
    testing::ScratchDir scratch;
    testing::write_file(scratch.file("line.json"), findings_json(bytes, Findings{}));
    testing::ChildSetup setup;
    setup.prepare = testing::redirect(0, scratch.file("line.json"), O_RDONLY);
    const testing::ChildOutcome decoded = testing::run_child(
        [] {
            testing::exec_program(
                "/usr/bin/python3",
                {"-c",
                 "import json, sys\n"
                 "name = json.loads(sys.stdin.buffer.read().decode('utf-8'))['directory']\n"
                 "sys.stdout.buffer.write(name.encode('utf-8', 'surrogateescape'))\n"});
        },
        setup);
    ASSERT_EQ(decoded.exit_status, 0) << decoded.err;
    EXPECT_EQ(decoded.out, bytes);
}

}  // namespace
}  // namespace fluxcal::check
