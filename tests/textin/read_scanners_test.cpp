// SPDX-License-Identifier: BSD-3-Clause
// The integer, real and text scanners: what each state accepts, and the first character that
// it refuses, with the item's number in the message.
#include <gtest/gtest.h>

#include "read_harness.h"

namespace fluxcal::testing {
namespace {

// All five name item 1 because expect_values reads a single item. Cases that fail at a later item
// spell their message out.
const std::string bad_integer_1 = "Bad integer for item 1 in list input";
const std::string overflow_1 = "Integer overflow while reading item 1";
const std::string bad_real_1 = "Bad real number in item 1 of list input";
const std::string bad_infinity_1 = "Bad infinity in item 1 of list input";
const std::string bad_nan_1 = "Bad not-a-number in item 1 of list input";

// Each text is read alone into one item of the kind; out is the shown value or message.
struct ValueCase {
    // Given without its line feed, which expect_values adds.
    std::string text;
    std::string shown;
    // Empty when the value is accepted. Otherwise the step must fail with this text, and shown is
    // not looked at.
    std::string message;
};

// Each case gets a file and a run of its own, so a refused value cannot keep the next one from
// being read. A failing step prints nothing, hence the empty output when a message is expected.
void expect_values(const std::string& item, const std::vector<ValueCase>& cases) {
    for (const ValueCase& c : cases) {
        expect_read_case(
            {c.text + "\n", {item}, c.message.empty() ? c.shown + "\n" : "", c.message});
    }
}

TEST(ReadInteger, AcceptedValues) {
    // The value is bounded, not the number of digits: 26 zeros before 67 do no harm. A comma or
    // slash closes the number, and what follows it is left alone.
    expect_values("i", {
                           {"67", "67", ""},
                           {"+67", "67", ""},
                           {"-67", "-67", ""},
                           {"0000000000000000000000000067", "67", ""},
                           {"-0", "0", ""},
                           {"2147483647", "2147483647", ""},
                           {"-2147483647", "-2147483647", ""},
                           {"12,13", "12", ""},
                           {"12/", "12", ""},
                       });
}

TEST(ReadInteger, RefusedValues) {
    // The bound is 2147483647 for both signs, so -2147483648 is refused although 32 bits could
    // hold it. A point, an exponent or a second sign makes the item bad, since no part of a real
    // is accepted here.
    expect_values("i", {
                           {"2147483648", "", overflow_1},
                           {"-2147483648", "", overflow_1},
                           {"99999999999999999999999", "", overflow_1},
                           {"67.0", "", bad_integer_1},
                           {"12;", "", bad_integer_1},
                           {"+12;", "", bad_integer_1},
                           {"12:", "", bad_integer_1},  // ':' and '/' stand beside the digits
                           {"+12:", "", bad_integer_1},
                           {":", "", bad_integer_1},
                           {"3*:", "", bad_integer_1},
                           {"+", "", bad_integer_1},
                           {"+a", "", bad_integer_1},
                           {"--1", "", bad_integer_1},
                           {"a", "", bad_integer_1},
                           {"*", "", bad_integer_1},
                           {".5", "", bad_integer_1},
                           {"1e5", "", bad_integer_1},
                           {"1+2", "", bad_integer_1},
                           {"'7'", "", bad_integer_1},
                           {"99999999999x", "", bad_integer_1},  // syntax before overflow
                       });
    // The blank ends the lone sign; it is not joined to the 5. For reals the same text is accepted
    // as -0 and 5.
    expect_read_case({"- 5\n", {"i i"}, "", bad_integer_1});
    // The message counts items within the step. The two good values before the bad one are not
    // shown, because output comes only from a step that ends normally.
    expect_read_case({"1 2 x\n", {"i i i"}, "", "Bad integer for item 3 in list input"});
    expect_read_case({"1 2 99999999999\n", {"i i i"}, "", "Integer overflow while reading item 3"});
}

TEST(ReadReal, AcceptedValues) {
    // An exponent may start with e or d in either case, or with a bare sign: 15-1 is 15 times
    // 10^-1, or 1.5. Once a sign or point has been seen, missing digits count as zero and the sign
    // is kept, so +-1 is zero with exponent -1. Too large a value becomes an infinity without a
    // message. Results are shown with up to nine significant digits, so 0.1 appears as
    // 0.100000001.
    expect_values("r", {
                           {"2", "2", ""},
                           {"1.5+3", "1500", ""},
                           {"1.5e3", "1500", ""},
                           {"1.5E+3", "1500", ""},
                           {"1.5d3", "1500", ""},
                           {"1.5D-1", "0.150000006", ""},
                           {"15-1", "1.5", ""},
                           {"25e-0001", "2.5", ""},
                           {"-.5e+1", "-5", ""},
                           {"+.25", "0.25", ""},
                           {".5", "0.5", ""},
                           {"5.", "5", ""},
                           {"0.1", "0.100000001", ""},
                           {"+", "0", ""},
                           {"-", "-0", ""},
                           {".", "0", ""},
                           {"-.", "-0", ""},
                           {"+e5", "0", ""},
                           {"-e-5", "-0", ""},
                           {"+-1", "0", ""},
                           {"1e39", "inf", ""},
                           {"-1e39", "-inf", ""},
                           {"1.5,", "1.5", ""},
                           {"1.5/", "1.5", ""},
                           {"1.12345678/", "1.12345684", ""},
                           {"12345678.9e0/", "12345679", ""},
                       });
    // A lone sign is a whole value whether a blank or a comma closes it, and the 5 goes to the
    // second item.
    expect_read_case({"- 5\n", {"r r"}, "-0 5\n", ""});
    expect_read_case({"-,5\n", {"r r"}, "-0 5\n", ""});
}

TEST(ReadReal, RefusedValues) {
    // An exponent that has begun needs at least one digit, so 1+ and -e fail although + and -e-5
    // are accepted. An exponent letter cannot open the item either: e5 fails where +e5 reads as
    // zero. The colon is tried after the eighth decimal and in place of it, as well as inside the
    // exponent, because each of these states must refuse it.
    expect_values("r", {
                           {"1.5e", "", bad_real_1},
                           {"1.5e+", "", bad_real_1},
                           {"1.5e+x", "", bad_real_1},
                           {"1.5ee3", "", bad_real_1},
                           {"1.5e3.", "", bad_real_1},
                           {"1.5e3e", "", bad_real_1},
                           {"1.5q3", "", bad_real_1},
                           {"1.2.3", "", bad_real_1},
                           {"..", "", bad_real_1},
                           {"1+", "", bad_real_1},
                           {"-e", "", bad_real_1},
                           {"e5", "", bad_real_1},
                           {"abc", "", bad_real_1},
                           {"0x10", "", bad_real_1},
                           {"*", "", bad_real_1},
                           {"'1'", "", bad_real_1},
                           {"1;", "", bad_real_1},
                           {"1:", "", bad_real_1},  // ':' and '/' stand beside the digits
                           {":", "", bad_real_1},
                           {"1.5:", "", bad_real_1},
                           {"1.12345678:", "", bad_real_1},
                           {"1.1234567:8", "", bad_real_1},
                           {"1.5e3:", "", bad_real_1},
                           {"1.5e:", "", bad_real_1},
                           {"2*1.5:", "", bad_real_1},
                       });
    expect_read_case({"1.5e", {"r"}, "", bad_real_1});  // the file ends inside the exponent
    expect_read_case({"1 2 q\n", {"r r r"}, "", "Bad real number in item 3 of list input"});
}

TEST(ReadWord, InfinityAndNotANumber) {
    // Letter case is ignored. The hex digits in parentheses supply the low 23 bits under the
    // exponent bits 7F800000: 123456789 keeps 456789 and gives 7FC56789. If those bits are all
    // zero, as for 800000 or empty parentheses, the pattern would be an infinity, so 7FC00000 is
    // stored instead. A minus sign sets the top bit, turning 7F into FF.
    expect_values("r", {
                           {"inf", "inf", ""},
                           {"INF", "inf", ""},
                           {"Infinity", "inf", ""},
                           {"+iNfInItY", "inf", ""},
                           {"-inf", "-inf", ""},
                           {"-Infinity", "-inf", ""},
                           {"nan", "nan:7F8EA46B", ""},
                           {"NaN", "nan:7F8EA46B", ""},
                           {"-NaN", "nan:FF8EA46B", ""},
                           {"+nan", "nan:7F8EA46B", ""},
                           {"nan(7fc00000)", "nan:7FC00000", ""},
                           {"nan(1)", "nan:7F800001", ""},
                           {"NAN(ABCDEF)", "nan:7FABCDEF", ""},
                           {"nan(123456789)", "nan:7FC56789", ""},
                           {"nan()", "nan:7FC00000", ""},
                           {"nan(800000)", "nan:7FC00000", ""},
                           {"-nan()", "nan:FFC00000", ""},
                           {"inf,", "inf", ""},
                       });
    // A word ends after its third letter unless the next character can continue it, so the x stays
    // behind for the text item. After a payload the closing parenthesis ends the word, and the y
    // is left in the same way.
    expect_read_case({"infx nanx nan(2)y\n",
                      {"r t1 r t1 r t1"},
                      "inf [x] nan:7F8EA46B [x] nan:7F800002 [y]\n",
                      ""});
}

TEST(ReadWord, RefusedWords) {
    // The first letter settles which message is given: none fails as a not-a-number, in as an
    // infinity. An i after inf commits the scanner to the full word infinity, so infix fails where
    // infx is read as inf. An opening parenthesis likewise demands hex digits and a closing one,
    // with no blank or x between.
    expect_values("r", {
                           {"Intensity", "", bad_infinity_1},
                           {"infinite", "", bad_infinity_1},
                           {"infix", "", bad_infinity_1},
                           {"in", "", bad_infinity_1},
                           {"i", "", bad_infinity_1},
                           {"-ix", "", bad_infinity_1},
                           {"none", "", bad_nan_1},
                           {"na", "", bad_nan_1},
                           {"nab", "", bad_nan_1},
                           {"nan(", "", bad_nan_1},
                           {"nan(12", "", bad_nan_1},
                           {"nan(g)", "", bad_nan_1},
                           {"nan(1 2)", "", bad_nan_1},
                           {"nan(0x1)", "", bad_nan_1},
                       });
    expect_read_case({"nan(12", {"r"}, "", bad_nan_1});  // the file ends inside the payload
    expect_read_case({"1 none\n", {"r r"}, "", "Bad not-a-number in item 2 of list input"});
}

TEST(ReadText, UnquotedValues) {
    // A blank, a comma, a slash or the record's end closes unquoted text, which is then cut or
    // padded with blanks to the item's length. Leading digits are a repeat count only if a star
    // follows them: 12abc is text, while 1* is one null value, shown as =. A star or quote
    // elsewhere is an ordinary character.
    expect_values("t3", {
                            {"abcdefghij", "[abc]", ""},
                            {"ab", "[ab ]", ""},
                            {"12abc", "[12a]", ""},
                            {"a;*", "[a;*]", ""},
                            {"*ab", "[*ab]", ""},
                            {"a'b", "[a'b]", ""},
                            {"1*", "=", ""},
                            {"a,b", "[a  ]", ""},
                        });
    expect_read_case({"12abc ab cd\n", {"t9 t2 t2"}, "[12abc    ] [ab] [cd]\n", ""});
    // The slash closes ab and ends the step as well, so cd is not read and the second item stays
    // untouched.
    expect_read_case({"ab/cd\n", {"t2 t2"}, "[ab] =\n", ""});
}

TEST(ReadText, QuotedValues) {
    // Between quotes, separators lose their role, and a doubled quote stands for one. In the last
    // case the first quote opens the text, the other two make one quote character, and the search
    // for the closing quote runs off the end of the file.
    expect_values("t9", {
                            {"''", "[         ]", ""},
                            {"\"\"", "[         ]", ""},
                            {"'it''s'", "[it's     ]", ""},
                            {"\"it's\"", "[it's     ]", ""},
                            {"'say \"hi\"'", "[say \"hi\" ]", ""},
                            {"'a, b/c'", "[a, b/c   ]", ""},
                            {"\t'x'\t", "[x        ]", ""},
                            {"'''", "", "End of file"},
                        });
    // The closing quote ends the value by itself, so cd is the next item even without a separator.
    expect_read_case({"'ab'cd 'x',\"y\"\n", {"t2 t2 t1 t1"}, "[ab] [cd] [x] [y]\n", ""});
    // Quoted text goes on across records. Neither the line feeds nor the blank record between adds
    // a character.
    expect_read_case({"'ab\n\ncd'\n", {"t9"}, "[abcd     ]\n", ""});
    expect_read_case({"'ab\ncd", {"t9"}, "", "End of file"});
}

}  // namespace
}  // namespace fluxcal::testing
