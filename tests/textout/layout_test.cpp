// SPDX-License-Identifier: BSD-3-Clause
// Layout strings: the parse, the layout errors and their display, and whole edited lines.
#include "textout/layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "files/run_start.h"
#include "files/step_locus.h"
#include "support/child.h"
#include "support/scratch_dir.h"
#include "support/steps.h"
#include "textout/edited_output.h"

namespace fluxcal::testing {
namespace {

// Layout strings are checked at three levels: the parsed codes, turned back into a short text by
// describe and parsed; the display that puts a caret under a layout error; and the lines that
// write_edited_line leaves in a file. The line tests pass a write step to edited_file, which runs
// it in a child process between opening and closing unit 27 and returns the file's contents. The
// error tests start the child themselves, because there the process ends with status 2 inside the
// write step. This header layout serves both the parse and the line tests.
constexpr std::string_view header_layout =
    "(i3,1x,a9,1x,a9,1x,a3,1x,e12.4,1x,a3,1x,e12.4,1x,a3,        1x,e12.4,1x,a20,1x,"
    "'sigma(pixel)=',1x,f7.4)";

// One code's kind and numbers, written as text: "I3", "A", "E12.4", "X1", "'text'", "2(...)".
std::string describe(const std::vector<LayoutCode>& codes) {
    std::string text;
    for (const LayoutCode& code : codes) {
        if (!text.empty()) text += ',';
        // A repeat of 1 is left out, so a code written with an explicit count of 1 reads the same
        // as one without.
        if (code.repeat != 1) text += std::to_string(code.repeat);
        switch (code.kind) {
            case LayoutCodeKind::integer_field:
                text += 'I';
                break;
            case LayoutCodeKind::text_field:
                text += 'A';
                break;
            case LayoutCodeKind::exponent_field:
                text += 'E';
                break;
            case LayoutCodeKind::fixed_field:
                text += 'F';
                break;
            case LayoutCodeKind::position_move:
                text += 'X';
                break;
            case LayoutCodeKind::literal:
                text += "'" + code.text + "'";
                break;
            case LayoutCodeKind::group:
                // Groups nest, so their codes are described by the same function, with the repeat
                // already placed before the parenthesis.
                text += "(" + describe(code.group) + ")";
                break;
        }
        // The count of a move is held as its width, not its repeat: 3x reads X3, while 2i3 reads
        // 2I3. Both numbers are optional, so a plain a shows none, yet a width of 0 is present and
        // shows, as in I0.
        if (code.width) text += std::to_string(*code.width);
        if (code.digits) text += "." + std::to_string(*code.digits);
    }
    return text;
}

std::string parsed(std::string_view layout) {
    const LayoutParse result = parse_layout(layout);
    // The message takes the place of the codes, so a layout that fails to parse cannot be mistaken
    // for the empty text that "()" gives.
    if (result.error) return "error: " + result.error->message;
    return describe(result.layout.codes);
}

TEST(LayoutParse, HeaderLayout) {
    // The length guards the literal itself, which is joined from two pieces and holds a run of
    // blanks that the parsed text does not show.
    EXPECT_EQ(header_layout.size(), 103u);
    EXPECT_EQ(parsed(header_layout),
              "I3,X1,A9,X1,A9,X1,A3,X1,E12.4,X1,A3,X1,E12.4,X1,A3,X1,E12.4,X1,A20,X1,"
              "'sigma(pixel)=',X1,F7.4");
}

TEST(LayoutParse, BlanksCaseCountsAndGroups) {
    // Blanks and tabs are skipped even inside a number, so "e1 2 . 4" is E12.4, but they are kept
    // inside a literal. A doubled quote stands for one only when it is the quote that encloses the
    // literal. Width 0 sets no limit, so i0.7 is accepted although 7 exceeds 0.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"(I3,1X,A9)", "I3,X1,A9"},
        {"  \t( i 3 ,\t1 x, a 9 )", "I3,X1,A9"},
        {"(e1 2 . 4,F7.4)", "E12.4,F7.4"},
        {"(i3.2,a,x,3x)", "I3.2,A,X1,X3"},
        {"(i3.3,i0.7)", "I3.3,I0.7"},
        {"(2i3,3(a1,2x),'a b')", "2I3,3(A1,X2),'a b'"},
        {"('it''s',\"say \"\"hi\"\" 'x'\")", "'it's','say \"hi\" 'x''"},
        {"()", ""},
        {"(i3) and anything after", "I3"},
        {"(i0,e0.4,f0.0)", "I0,E0.4,F0.0"},
    };
    for (const auto& [layout, codes] : cases)
        EXPECT_EQ(parsed(layout), codes) << layout;
}

TEST(LayoutParse, ReversionPoint) {
    // The index counts top-level codes from 0 and names the last group: i3, (i2), 1x, then 2(a1)
    // at 3. A layout without groups reverts to its first code.
    EXPECT_EQ(parse_layout("(i3,(i2),1x,2(a1),f7.4)").layout.reversion_index, 3u);
    EXPECT_EQ(parse_layout("(i3,a1)").layout.reversion_index, 0u);
}

struct ErrorCase {
    std::string_view layout;
    const char* message;
    std::size_t position;
};

TEST(LayoutParse, ErrorsAndWhereTheyStand) {
    // Positions are offsets from 0 in the layout as given, blanks included: in "(i3 i4)" the blank
    // at 3 is passed over and the failure stands at the second i, at 4. A layout that ends too
    // early is reported at its length, 5 for "  (i3" and 9 for the open literal.
    const ErrorCase cases[] = {
        {"i3)", "Missing initial left parenthesis in format", 0},
        {"", "Missing initial left parenthesis in format", 0},
        {"  (i3", "Unexpected end of format string", 5},
        {"(i3,", "Unexpected end of format string", 4},
        {"(i3,q5)", "Unexpected element in format", 4},
        {"(i3 i4)", "Unexpected element in format", 4},
        {"(i3,)", "Unexpected element in format", 4},
        {"(0x)", "Unexpected element in format", 1},
        {"(2'ab')", "Unexpected element in format", 2},
        {"(i)", "Nonnegative width required in format", 2},
        {"(a0)", "Nonnegative width required in format", 2},
        {"(e12.)", "Nonnegative width required in format", 5},
        {"(e12)", "Period required in format", 4},
        {"(f7,i2)", "Period required in format", 3},
        {"(i3,'abc)", "Unterminated character constant in format", 9},
        {"(i3.4)", "Minimum digits exceeds field width", 4},
    };
    for (const ErrorCase& c : cases) {
        const LayoutParse result = parse_layout(c.layout);
        // The lines below dereference the error, which is undefined when there is none, so the
        // test must stop here.
        ASSERT_TRUE(result.error.has_value()) << c.layout;
        EXPECT_EQ(result.error->message, c.message) << c.layout;
        EXPECT_EQ(result.error->position, c.position) << c.layout;
    }
}

TEST(LayoutErrorDisplay, ShortLayoutShownWhole) {
    EXPECT_EQ(layout_error_display("(i3,q5)", {"Unexpected element in format", 4}),
              "Unexpected element in format\n(i3,q5)\n    ^");
}

// Past the 60th character the text starts 40 before the failure and shows 80 characters.
TEST(LayoutErrorDisplay, LongLayoutWindow) {
    std::string layout = "(";
    // The remainder keeps every piece at three characters, so the 40 pieces fill positions 1 to
    // 120.
    for (int i = 0; i < 40; ++i)
        layout += "i" + std::to_string(i % 10) + ",";
    layout += "q)";  // 'q' stands at 121
    // The window starts at 121 - 40 = 81. Only 42 of the layout's 123 characters remain there, and
    // substr stops at the end.
    EXPECT_EQ(layout_error_display(layout, {"m", 121}),
              "m\n" + layout.substr(81, 80) + "\n" + std::string(40, ' ') + "^");
    // 59 is the last position shown from the start of the layout, with the caret under its own
    // column. At 60, below, the window jumps to 20 and the caret moves back to column 40.
    EXPECT_EQ(layout_error_display(layout, {"m", 59}),
              "m\n" + layout.substr(0, 80) + "\n" + std::string(59, ' ') + "^");
    EXPECT_EQ(layout_error_display(layout, {"m", 60}),
              "m\n" + layout.substr(20, 80) + "\n" + std::string(40, ' ') + "^");
}

// The lines one write step on unit 27 puts into its file.
std::string edited_file(const std::function<void()>& write) {
    ScratchDir dir;
    const auto outcome = run_child(
        [&] {
            start_run();
            open_step(79, 27, "out.dat");
            set_step_locus("fluxcal", 81);
            write();
            end_step();
            close_step(94, 27);
            stop_step();
        },
        {.directory = dir.path()});
    // The ASSERT macros return without a value, which a function returning a string does not
    // allow. After a failed check the file is therefore still read and compared.
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.err, "");
    return read_file(dir.file("out.dat"));
}

// Padded to the full 20 characters of a20, because a shorter text would be set to the right of its
// field.
const std::string header_text_3 = "MODE A" + std::string(14, ' ');

void write_header(std::string_view layout, std::int32_t count) {
    // The items follow the order of the item-taking codes; the moves and the sigma literal between
    // them take none.
    write_edited_line(27, layout,
                      {count, std::string_view("STAR_0001"), std::string_view("NIGHT_012"),
                       std::string_view("EXP"), 1200.0f, std::string_view("AIR"), 1.15f,
                       std::string_view("JDN"), 2453748.5f, std::string_view(header_text_3), 1.0f});
}

// Everything after the count field, so that tests with different counts can share it. Four digits
// are kept of each e12.4 value: 2453748.5 becomes 0.2454E+07.
const std::string header_rest =
    " STAR_0001 NIGHT_012 EXP   0.1200E+04 AIR   0.1150E+01 JDN   0.2454E+07 MODE A       "
    "        sigma(pixel)=  1.0000\n";

TEST(EditedLine, WholeHeaderLine) {
    const std::string line = edited_file([] { write_header(header_layout, 301); });
    EXPECT_EQ(line, "301" + header_rest);
    // The fields, moves and literal add up to 117 characters, and the line end makes 118.
    EXPECT_EQ(line.size(), 118u);
}

TEST(EditedLine, HeaderCountThatDoesNotFit) {
    // 1000 and -100 both need four characters in a field of three, so the field turns to asterisks
    // while the rest of the line keeps its columns.
    EXPECT_EQ(edited_file([] { write_header(header_layout, 1000); }), "***" + header_rest);
    EXPECT_EQ(edited_file([] { write_header(header_layout, -100); }), "***" + header_rest);
    EXPECT_EQ(edited_file([] { write_header(header_layout, -1); }), " -1" + header_rest);
}

TEST(EditedLine, HeaderInCapitalsAndBlanks) {
    // Blanks and a tab stand between and inside the codes, but not inside the literal, where they
    // would be written out.
    constexpr std::string_view capitals =
        "( I3, 1X ,A9,1X,A 9,1X,A3,1X,E12.4,1X,A3,1X,E 1 2 . 4,1X,A3,\t1X,E12.4,1X,A20,1X,"
        "'sigma(pixel)=' , 1X , F7.4 )";
    EXPECT_EQ(edited_file([&] { write_header(capitals, 301); }), "301" + header_rest);
}

// The expected text is the whole file with its line ends, since one write step can make several
// lines. The step is a function so that each case can hold its own braced item list.
struct LineCase {
    const char* name;
    std::function<void()> write;
    std::string lines;
};

TEST(EditedLine, PairingAndReversion) {
    const LineCase cases[] = {
        {"reversion to the last group",
         [] {
             // 1 takes i3, and 2 takes the i2 of the group. The layout then ends with items left,
             // so the line is finished and the walk resumes at the group, not at i3: 3 and 4 each
             // get a line of their own. The literal after the last item is still written.
             write_edited_line(27, "(i3,(i2,'|'))", {1, 2, 3, 4});
         },
         "  1 2|\n 3|\n 4|\n"},
        {"reversion to the start",
         [] {
             write_edited_line(27, "(i2)", {1, 2});
         },
         " 1\n 2\n"},
        {"items end with the layout",
         [] {
             // The last item and the layout run out together, so no second, empty line is started.
             write_edited_line(27, "(i2,i2)", {1, 2});
         },
         " 1 2\n"},
        {"trailing move adds nothing", [] { write_edited_line(27, "(i2,5x)", {1}); }, " 1\n"},
        {"move before a literal", [] { write_edited_line(27, "(i2,5x,'a')", {1}); }, " 1     a\n"},
        {"literal before the first item", [] { write_edited_line(27, "('n=',i2)", {5}); },
         "n= 5\n"},
        {"no items", [] { write_edited_line(27, "('hello',i2,'x')", {}); }, "hello\n"},
        {"repeat count",
         [] {
             write_edited_line(27, "(3i2)", {1, 2, 3});
         },
         " 1 2 3\n"},
        {"repeated group",
         [] {
             write_edited_line(27, "(2(a1,1x))", {std::string_view("a"), std::string_view("b")});
         },
         "a b\n"},
        {"literal with a doubled apostrophe", [] { write_edited_line(27, "('it''s')", {}); },
         "it's\n"},
        {"repeated group of literals", [] { write_edited_line(27, "(3(1x,'ab'),i2)", {5}); },
         " ab ab ab 5\n"},
        {"nested moves before a literal", [] { write_edited_line(27, "(2(3(1x)),'a')", {}); },
         "      a\n"},
        {"empty literals keep the blanks of every pass",
         [] { write_edited_line(27, "(i1,2(2x,''))", {5}); }, "5    \n"},
        {"nested passes without text", [] { write_edited_line(27, "(i1,2(3(1x),''))", {5}); },
         "5      \n"},
        {"empty group",
         [] {
             // The passes of an empty group add neither text nor blanks, so the two digits stand
             // side by side.
             write_edited_line(27, "(i1,1000(),i1)", {5, 6});
         },
         "56\n"},
    };
    for (const LineCase& c : cases)
        EXPECT_EQ(edited_file(c.write), c.lines) << c.name;
}

TEST(EditedLineErrors, LayoutErrorReportShowsTheCaret) {
    ScratchDir dir;
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(79, 27, "out.dat");
            set_step_locus("fluxcal", 81);
            // The process ends inside this call, so no step end or close follows it.
            write_edited_line(27, "(i3,q5)", {1});
        },
        {.directory = dir.path()});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, report("At line 81 of file fluxcal (Unit 27 \"out.dat\")\n",
                                  "Unexpected element in format\n(i3,q5)\n    ^"));
}

// Repetitions that take no item are not walked one by one, yet end as walking them would: at the
// record length, at once.
TEST(EditedLineErrors, RepetitionsPastTheRecordLength) {
    // The nested counts multiply to about 4.6E18, far beyond 32 bits, so the total has to be
    // formed or capped in a wider type. In the first layout the moves come before i3, so the line
    // fails before 5 can be placed.
    const std::string_view layouts[] = {
        "(2147483647(2147483647(1x)),i3)",
        "(2147483647(2147483647('a')))",
        "(1000000001('a'))",
    };
    for (const std::string_view layout : layouts) {
        ScratchDir dir;
        const auto outcome = run_child(
            [layout] {
                start_run();
                open_step(79, 27, "out.dat");
                set_step_locus("fluxcal", 81);
                write_edited_line(27, layout, {5});
            },
            {.directory = dir.path()});
        EXPECT_EQ(outcome.exit_status, 2) << layout;
        EXPECT_EQ(outcome.err, report("At line 81 of file fluxcal (Unit 27 \"out.dat\")\n",
                                      "Writing more data than the record size (RECL)"))
            << layout;
    }
}

// A pass through the layout that meets no item-taking code cannot place the item; a line
// finished before that pass is already written.
TEST(EditedLineErrors, ExhaustedLayout) {
    // In "(1x)" no code can take the first item, so nothing is written. In "(i2,(1x))" the 1 is
    // placed and its line finished, then the walk reverts to the group for the 2 and finds only a
    // move.
    const std::pair<std::string_view, std::string> cases[] = {
        {"(1x)", ""},
        {"(i2,(1x))", " 1\n"},
    };
    for (const auto& [layout, file] : cases) {
        ScratchDir dir;
        const auto outcome = run_child(
            [layout = layout] {
                start_run();
                open_step(79, 27, "out.dat");
                set_step_locus("fluxcal", 81);
                write_edited_line(27, layout, {1, 2});
            },
            {.directory = dir.path()});
        EXPECT_EQ(outcome.exit_status, 2);
        // The caret stands under the last character of the layout, its closing parenthesis, where
        // the fruitless pass ended.
        EXPECT_EQ(outcome.err,
                  report("At line 81 of file fluxcal (Unit 27 \"out.dat\")\n",
                         "Exhausted data descriptors in format\n" + std::string(layout) + "\n" +
                             std::string(layout.size() - 1, ' ') + "^"));
        // The finished line must be in the file even though the run ended in an error before any
        // close step.
        EXPECT_EQ(read_file(dir.file("out.dat")), file);
    }
}

}  // namespace
}  // namespace fluxcal::testing
