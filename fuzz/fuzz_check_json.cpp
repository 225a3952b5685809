// SPDX-License-Identifier: BSD-3-Clause
// fluxcal --check --json over three fuzzed input files, cut as the whole-run target cuts them,
// and the line of a directory whose name is the input's bytes. A strict JSON reader of its own
// (RFC 8259, the writer's surrogates read back as the bytes they stand for) must take each line
// whole, in the schema's shape, and give back the bytes: the directory's name exactly, and each
// finding's message as the text output shows it, with the same status and result.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "check/findings.h"
#include "check/input_check.h"
#include "in_process_run.h"

namespace {

using fluxcal::fuzzing::fail;

// A JSON value as the reader took it: texts as the bytes they stand for.
struct Value {
    // A Value starts as null, so the reader returns it untouched for the literal null, and number,
    // text and items mean something only under the matching kind.
    enum class Kind { null, number, text, array, object } kind = Kind::null;
    std::int64_t number = 0;
    std::string text;
    std::vector<Value> items;        // an array's, or an object's values
    std::vector<std::string> names;  // an object's names, in their order

    // Relies on names and items running in parallel: the value at index k belongs to the name at
    // index k. The first match wins. There is no return after the loop, so the code depends on
    // fail not coming back.
    const Value& member(std::string_view name) const {
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (names[k] == name) return items[k];
        }
        fail("no member " + std::string(name));
    }
};

// The length of the UTF-8 sequence at the start of the bytes, 0 when they do not start with one;
// written from the table of well-formed sequences, apart from the writer's own test.
std::size_t utf8_sequence(std::string_view bytes) {
    // Positions past the end read as 0, which lies below the lower bound of every range tested
    // here, so a sequence cut short fails without a length test of its own. The same rule gives 1
    // for empty input, so the caller must rule that out first, as string_value does.
    const auto at = [&bytes](std::size_t i) {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u;
    };
    const unsigned lead = at(0);
    const auto within = [&](std::size_t i, unsigned low, unsigned high) {
        return at(i) >= low && at(i) <= high;
    };
    if (lead < 0x80) return 1;
    // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII. They, and
    // a stray continuation byte 0x80-0xbf, fall through to the final 0.
    if (lead >= 0xc2 && lead <= 0xdf) return within(1, 0x80, 0xbf) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef) {
        const unsigned low = lead == 0xe0 ? 0xa0 : 0x80;
        const unsigned high = lead == 0xed ? 0x9f : 0xbf;
        return within(1, low, high) && within(2, 0x80, 0xbf) ? 3 : 0;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        // The narrower second byte keeps four-byte forms between U+10000 (f0 90 80 80) and
        // U+10FFFF (f4 8f bf bf).
        const unsigned low = lead == 0xf0 ? 0x90 : 0x80;
        const unsigned high = lead == 0xf4 ? 0x8f : 0xbf;
        return within(1, low, high) && within(2, 0x80, 0xbf) && within(3, 0x80, 0xbf) ? 4 : 0;
    }
    return 0;
}

// Splits the code point into groups of six bits, lowest group last, under the lead byte for its
// length. U+00E9 gives 0xc0 | 3 = c3, then 0x80 | 0x29 = a9. Surrogates are not tested here;
// escaped_code_point deals with them before it calls.
void append_utf8(std::string& bytes, unsigned code_point) {
    if (code_point < 0x80) {
        bytes += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        bytes += static_cast<char>(0xc0 | code_point >> 6);
        bytes += static_cast<char>(0x80 | (code_point & 0x3f));
    } else if (code_point < 0x10000) {
        bytes += static_cast<char>(0xe0 | code_point >> 12);
        bytes += static_cast<char>(0x80 | (code_point >> 6 & 0x3f));
        bytes += static_cast<char>(0x80 | (code_point & 0x3f));
    } else {
        bytes += static_cast<char>(0xf0 | code_point >> 18);
        bytes += static_cast<char>(0x80 | (code_point >> 12 & 0x3f));
        bytes += static_cast<char>(0x80 | (code_point >> 6 & 0x3f));
        bytes += static_cast<char>(0x80 | (code_point & 0x3f));
    }
}

// A recursive-descent reader over one line: each method takes what it recognises off the front of
// rest_, and the first mismatch ends in fail. The line is only viewed, so its bytes must outlive
// the Reader, while the Value returned owns copies and may outlive both.
class Reader {
  public:
    explicit Reader(std::string_view line) : rest_(line) {}

    Value whole() {
        Value value = next();
        if (!rest_.empty()) fail("bytes after the value");
        return value;
    }

  private:
    // The first byte alone decides the kind. Whatever is not a brace, bracket, quote or n goes to
    // number(), so a blank, a minus sign, true and false all end there as "not a whole number".
    Value next() {
        if (rest_.empty()) fail("a value missing");
        Value value;
        switch (rest_.front()) {
            case '{':
                value.kind = Value::Kind::object;
                // Name and value are pushed in the same step, which keeps names and items the same
                // length. Repeated names are kept rather than merged, so expect_shape can see
                // them.
                read_list('}', [&] {
                    value.names.push_back(string_value());
                    expect(':');
                    value.items.push_back(next());
                });
                return value;
            case '[':
                value.kind = Value::Kind::array;
                read_list(']', [&] { value.items.push_back(next()); });
                return value;
            case '"':
                value.kind = Value::Kind::text;
                value.text = string_value();
                return value;
            case 'n':
                if (!rest_.starts_with("null")) fail("not a value");
                rest_.remove_prefix(4);
                return value;
            default:
                value.kind = Value::Kind::number;
                value.number = number();
                return value;
        }
    }

    // Items separated by single commas, none before the first or after the last; the writer
    // puts no blank anywhere.
    template <typename Item>
    void read_list(char close, const Item& item) {
        // Drops the opening bracket, which next() has looked at but not taken.
        rest_.remove_prefix(1);
        // Only here may a list close without an item. After a comma, item() runs again and fails
        // on the closing bracket, so [1,] is refused.
        if (!rest_.empty() && rest_.front() == close) {
            rest_.remove_prefix(1);
            return;
        }
        for (;;) {
            item();
            if (rest_.empty()) fail("a list not closed");
            const char c = rest_.front();
            rest_.remove_prefix(1);
            if (c == close) return;
            if (c != ',') fail("a list's items not separated by a comma");
        }
    }

    void expect(char c) {
        if (rest_.empty() || rest_.front() != c) fail(std::string("expected ") + c);
        rest_.remove_prefix(1);
    }

    // A whole number without leading zeros (the writer writes no other).
    std::int64_t number() {
        // Stops at the first byte that is no digit and leaves it to the caller: for 1.5 this reads
        // 1, and the point then fails as a list separator or as bytes after the value.
        std::size_t digits = 0;
        while (digits < rest_.size() && rest_[digits] >= '0' && rest_[digits] <= '9')
            ++digits;
        // At most 18 digits keeps the value below 10^18, which fits 64 bits, so stoll cannot throw
        // for range. A lone 0 passes, 07 does not.
        if (digits == 0 || digits > 18 || (digits > 1 && rest_.front() == '0'))
            fail("not a whole number");
        const std::int64_t value = std::stoll(std::string(rest_.substr(0, digits)));
        rest_.remove_prefix(digits);
        return value;
    }

    unsigned hex4() {
        if (rest_.size() < 4) fail("a \\u escape cut short");
        unsigned value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const char c = rest_[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) fail("not a hex digit in a \\u escape");
            value = value * 16 + static_cast<unsigned>(digit);
        }
        rest_.remove_prefix(4);
        return value;
    }

    // A \u escape: a code point, a pair of surrogates for one, or a lone low surrogate
    // U+DC80-U+DCFF for the byte 0x80-0xFF that it stands for.
    void escaped_code_point(std::string& bytes) {
        const unsigned first = hex4();
        if (first >= 0xd800 && first <= 0xdbff) {
            if (!rest_.starts_with("\\u")) fail("a high surrogate alone");
            rest_.remove_prefix(2);
            const unsigned second = hex4();
            if (second < 0xdc00 || second > 0xdfff) fail("a high surrogate without its low one");
            // Each half carries ten bits above 0x10000. For D83D DE00 that is 0x10000 + (0x3d <<
            // 10) + 0x200 = 0x1F600.
            append_utf8(bytes, 0x10000 + ((first - 0xd800) << 10) + (second - 0xdc00));
        } else if (first >= 0xdc80 && first <= 0xdcff) {
            // The byte goes in raw, not as UTF-8: U+DCFF gives 0xFF. The text may therefore hold
            // bytes that are not valid UTF-8. This range has to be tested before the wider
            // low-surrogate range below, which would otherwise refuse it.
            bytes += static_cast<char>(first - 0xdc00);
        } else if (first >= 0xdc00 && first <= 0xdfff) {
            fail("a low surrogate that stands for no byte");
        } else {
            append_utf8(bytes, first);
        }
    }

    // Turns a quoted string, from its opening to its closing quote, into the bytes it stands for.
    // It serves both object names and text values.
    std::string string_value() {
        expect('"');
        std::string bytes;
        for (;;) {
            if (rest_.empty()) fail("a string not closed");
            const auto c = static_cast<unsigned char>(rest_.front());
            if (c == '"') break;
            if (c < 0x20) fail("a control byte in a string");
            if (c != '\\') {
                // The test looks at all that is left but measures one sequence, and that sequence
                // is copied whole, so its later bytes are never taken for a quote or a backslash.
                const std::size_t length = utf8_sequence(rest_);
                if (length == 0) fail("a string's bytes are not UTF-8");
                bytes.append(rest_.substr(0, length));
                rest_.remove_prefix(length);
                continue;
            }
            rest_.remove_prefix(1);
            if (rest_.empty()) fail("an escape cut short");
            const char e = rest_.front();
            rest_.remove_prefix(1);
            // Escapes that stand for one fixed byte. The letter u is not among them, so it reaches
            // the branch below.
            static const std::map<char, char> simple = {{'"', '"'},  {'\\', '\\'}, {'/', '/'},
                                                        {'b', '\b'}, {'f', '\f'},  {'n', '\n'},
                                                        {'r', '\r'}, {'t', '\t'}};
            if (const auto found = simple.find(e); found != simple.end()) {
                bytes += found->second;
            } else if (e == 'u') {
                escaped_code_point(bytes);
            } else {
                fail("an unknown escape");
            }
        }
        // The loop stops with the closing quote still unread; it is taken here.
        rest_.remove_prefix(1);
        return bytes;
    }

    // The part of the line not yet read. It only ever shrinks from the front, and whole() expects
    // it to end up empty.
    std::string_view rest_;
};

// The keys of the line and of each finding, in the schema's order, with their kinds.
void expect_shape(const Value& line) {
    using Kind = Value::Kind;
    // The count is compared first, so the loop stays within object.names. With equal counts and
    // each position matching, no name can be missing, extra or repeated, and the member() calls
    // that follow cannot fail.
    const auto keys = [](const Value& object, std::vector<std::string_view> names) {
        if (object.kind != Kind::object || object.names.size() != names.size())
            fail("an object of other members than the schema's");
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (object.names[k] != names[k]) fail("a member out of the schema's order");
        }
    };
    keys(line, {"directory", "status", "result", "findings"});
    const auto is = [](const Value& value, Kind kind, bool or_null) {
        return value.kind == kind || (or_null && value.kind == Kind::null);
    };
    // The status needs only an upper bound, since the reader takes no minus sign: what passes is
    // 0, 1 or 2.
    if (!is(line.member("directory"), Kind::text, false) ||
        !is(line.member("status"), Kind::number, false) || line.member("status").number > 2 ||
        !is(line.member("result"), Kind::text, false) ||
        !is(line.member("findings"), Kind::array, false))
        fail("a line member of the wrong kind");
    for (const Value& finding : line.member("findings").items) {
        keys(finding,
             {"code", "severity", "file", "record", "columns", "statement", "step", "message"});
        const Value& columns = finding.member("columns");
        if (!is(finding.member("code"), Kind::text, false) ||
            !is(finding.member("severity"), Kind::text, false) ||
            !is(finding.member("file"), Kind::text, true) ||
            !is(finding.member("record"), Kind::number, true) || !is(columns, Kind::array, true) ||
            (columns.kind == Kind::array && columns.items.size() != 2) ||
            !is(finding.member("statement"), Kind::number, true) ||
            !is(finding.member("step"), Kind::text, true) ||
            !is(finding.member("message"), Kind::text, false))
            fail("a finding's member of the wrong kind");
        // text_line_of relies on this pairing: it reads the step as soon as the statement is not
        // null.
        if ((finding.member("statement").kind == Kind::null) !=
            (finding.member("step").kind == Kind::null))
            fail("a statement without its step, or the reverse");
    }
}

// The line of text a finding has in the text output.
std::string text_line_of(const Value& finding) {
    // Severity is tested before the statement, so a warning or note keeps its short form even when
    // it names a statement. Any other severity is told apart by whether a statement is present.
    const std::string& severity = finding.member("severity").text;
    const std::string& message = finding.member("message").text;
    if (severity == "warning") return "  warning: " + message + "\n";
    if (severity == "note") return "  note: " + message + "\n";
    if (finding.member("statement").kind == Value::Kind::null)
        return "  the check could not go on: " + message + "\n";
    return "  the run would fail at statement " +
           std::to_string(finding.member("statement").number) + ", " + finding.member("step").text +
           ": " + message + "\n";
}

struct Captured {
    int status;
    std::string text;
};

// The check's output, taken from its standard output.
Captured check(const std::string& dir, bool json) {
    // Both descriptors are made on the first call and kept for the life of the process. The copy
    // of standard output is taken before dup2 replaces descriptor 1, or there would be nothing to
    // restore.
    static const int capture = memfd_create("check-json-out", 0);
    static const int original = dup(1);
    if (capture < 0 || original < 0 || dup2(capture, 1) < 0) fail("capture the check's output");
    const int status = fluxcal::check::check_inputs({dir}, {1, json});
    if (dup2(original, 1) < 0) fail("restore standard output");
    std::string text;
    char block[4096];
    // pread leaves the shared offset alone and reads at the length gathered so far: 5000 bytes
    // arrive as 4096, then 904, then 0, which ends the loop.
    for (ssize_t got;
         (got = pread(capture, block, sizeof block, static_cast<off_t>(text.size()))) > 0;)
        text.append(block, static_cast<std::size_t>(got));
    // Without the truncation a shorter output would keep the tail of the one before; without the
    // rewind the next one would start after a gap of zero bytes, since descriptor 1 shared this
    // offset.
    if (ftruncate(capture, 0) != 0 || lseek(capture, 0, SEEK_SET) != 0) fail("reset capture");
    return {status, text};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // Any bytes as a directory's name come back exactly.
    const std::string named = fluxcal::check::findings_json(input, fluxcal::check::Findings{});
    // The text is read as it stands, so findings_json must return the object without a newline;
    // whole() fails on any byte after it.
    const Value name_line = Reader(named).whole();
    expect_shape(name_line);
    if (name_line.member("directory").text != input) fail("a name that does not come back");

    // The findings of the files the input makes, as JSON and as text.
    static const int home = open(".", O_RDONLY | O_DIRECTORY);
    const std::string& dir = fluxcal::fuzzing::write_run_inputs(input);
    // Both forms are taken from the same files, so the scratch directory may be emptied only after
    // the second check.
    const Captured json = check(dir, true);
    const Captured text = check(dir, false);
    if (home < 0 || fchdir(home) != 0) fail("cannot go back after the check");
    fluxcal::fuzzing::empty_scratch_directory();

    // The first newline must also be the last byte. The ends_with test comes first and rules out
    // empty output, for which size() - 1 would wrap round.
    if (!json.text.ends_with("\n") || json.text.find('\n') != json.text.size() - 1)
        fail("not one line:\n" + json.text);
    const Value line = Reader(std::string_view(json.text).substr(0, json.text.size() - 1)).whole();
    expect_shape(line);
    if (line.member("directory").text != dir) fail("the directory's name does not come back");
    if (json.status != text.status || line.member("status").number != json.status)
        fail("the JSON's status is not the text's");
    if (!text.text.ends_with("\nResult: " + line.member("result").text + ".\n"))
        fail("the JSON's result is not the text's:\n" + json.text + "\n" + text.text);
    // Searching on from the previous hit makes the order count as well. Moving one byte past its
    // start is enough to make two equal findings need two lines in the text.
    std::size_t from = 0;
    for (const Value& finding : line.member("findings").items) {
        const std::size_t at = text.text.find(text_line_of(finding), from);
        if (at == std::string::npos)
            fail("a finding the text does not show as it stands:\n" + json.text + "\n" + text.text);
        from = at + 1;
    }
    return 0;
}
