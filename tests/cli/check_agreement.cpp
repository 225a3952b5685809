// SPDX-License-Identifier: BSD-3-Clause
#include "cli/check_agreement.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <random>
#include <string>

#include "cli/tool_command.h"
#include "support/scratch_dir.h"

namespace fluxcal::testing {

namespace {

// Inputs that run: a curve on the grid, a spectrum of eight points across the window.
Tree base_inputs() {
    std::string curve = "400 1.5 2 1\n";
    // Steps of 5 from 405 (i = 2) to 730 (i = 67) give 67 records with the first line; the last
    // digit of i is the decimal, so i = 12 writes "455 1.2".
    for (int i = 2; i <= 67; ++i)
        curve += std::to_string(400 + 5 * (i - 1)) + " 1." + std::to_string(i % 10) + "\n";
    // The leading 8 of spec.dat matches its eight points, which reach past both ends of the curve
    // (390 and 740 against 400 to 730).
    return {
        {"fluxcal.in", "curve.dat\nspec.dat\n2.0\nout.dat\n4.0\n"},
        {"curve.dat", curve},
        {"spec.dat",
         "8 STAR_0001 NIGHT_012 EXP 1200.0 AIR 1.15 JDN 24.5 'MODE A'\n"
         "390 7\n401 20.5\n410 30\n500.25 12\n650 40\n720 45\n729.5 3\n740 50\n"},
    };
}

// The bytes a mutation puts in: separators, quotes, signs and the letters of a bad value.
constexpr std::array<char, 12> mutation_bytes = {',', '/', ' ', '\n', 'x', '\'',
                                                 '-', '.', '1', 'e',  '*', '\t'};

// One generator serves all cases, so a case depends on the seed and on each draw before it: case n
// can be rebuilt only by going through the cases before it.
class Mutator {
  public:
    explicit Mutator(std::uint32_t seed) : random_(seed) {}

    void mutate(Tree& files) {
        // One to three changes, possibly to the same file; a change that picks a file already
        // erased does nothing.
        const int changes = 1 + below(3);
        for (int k = 0; k < changes; ++k)
            mutate_once(files);
    }

  private:
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    // Unlike below, the upper bound is included.
    std::size_t at_most(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n)(random_);
    }
    // The 12 must stay equal to the size of mutation_bytes.
    char some_byte() { return mutation_bytes[static_cast<std::size_t>(below(12))]; }

    // The start of a random line of the text, and its end past the line feed.
    std::pair<std::size_t, std::size_t> some_line(const std::string& text) {
        // Looks back from a random position for a line feed. In "a\nb\n", position 0 finds none
        // and gives line "a", 1 and 2 give start 2, and 3 and 4 give start 4, past the end, which
        // wraps to 0. Empty text yields the empty range {0, 0}.
        std::size_t start = text.rfind('\n', at_most(text.size()));
        start = start == std::string::npos ? 0 : start + 1;
        if (start >= text.size()) start = 0;
        const std::size_t feed = text.find('\n', start);
        return {start, feed == std::string::npos ? text.size() : feed + 1};
    }

    void mutate_once(Tree& files) {
        static const char* const names[] = {"fluxcal.in", "curve.dat", "spec.dat"};
        const std::string name = names[below(3)];
        const auto file = files.find(name);
        if (file == files.end()) return;
        std::string& text = file->second;
        // The empty case is split off because size() - 1 would wrap around; otherwise at is the
        // index of an existing byte.
        const std::size_t at = text.empty() ? 0 : at_most(text.size() - 1);
        // Of eight equal draws, two replace a byte; 7 alone reaches default and removes the file.
        switch (below(8)) {
            case 0:
            case 1:
                if (!text.empty()) text[at] = some_byte();
                break;
            case 2:
                if (!text.empty()) text.erase(at, 1);
                break;
            case 3:
                text.insert(at, 1, some_byte());
                break;
            case 4: {
                const auto [start, end] = some_line(text);
                text.erase(start, end - start);
                break;
            }
            case 5: {
                const auto [start, end] = some_line(text);
                // substr copies the line before the insertion shifts the text. A last line without
                // a line feed is doubled within one line.
                text.insert(start, text.substr(start, end - start));
                break;
            }
            case 6:
                // Cuts off at least the last byte of a non-empty file, and all of it when at is 0.
                text.resize(at);
                break;
            default:
                // Ends the life of text, which refers into this entry.
                files.erase(file);
                break;
        }
    }

    std::mt19937 random_;
};

// The statement and the message of the failure the check's text names, or statement 0.
struct Foreseen {
    int statement = 0;
    std::string message;
};

Foreseen foreseen_failure(const std::string& out) {
    const std::string result = "Result: the run would fail at statement ";
    const std::size_t at = out.find(result);
    if (at == std::string::npos) return {};
    Foreseen foreseen;
    foreseen.statement = std::stoi(out.substr(at + result.size()));
    // The comma after the number keeps statement 2 from matching a line about statement 29.
    const std::string line =
        "  the run would fail at statement " + std::to_string(foreseen.statement) + ", ";
    const std::size_t start = out.find(line);
    if (start == std::string::npos) return foreseen;
    const std::size_t end = out.find('\n', start);
    const std::size_t colon = out.find(": ", start + line.size());
    // The message runs from the first ": " after the number to the line's end; a colon found only
    // on a later line leaves it empty.
    if (colon < end) foreseen.message = out.substr(colon + 2, end - colon - 2);
    return foreseen;
}

std::string describe(const Tree& files) {
    std::string text;
    for (const auto& [name, content] : files)
        text += "--- " + name + "\n" + content + "\n";
    return text;
}

}  // namespace

// The ASSERT macros return from this function, so the first disagreement ends the remaining cases.
void expect_check_and_run_agree(std::uint32_t seed, int count) {
    Mutator mutator(seed);
    for (int n = 0; n < count; ++n) {
        Tree files = base_inputs();
        mutator.mutate(files);
        // Separate directories keep files written by one process out of the other's inputs.
        ScratchDir check_dir;
        ScratchDir run_dir;
        write_tree(check_dir.path(), files);
        write_tree(run_dir.path(), files);
        const ChildOutcome check = run_tool({.args = {"--check"}, .directory = check_dir.path()});
        const ChildOutcome run = run_tool({.directory = run_dir.path()});
        const Foreseen foreseen = foreseen_failure(check.out);
        SCOPED_TRACE("case " + std::to_string(n) + "\n" + describe(files) + check.out + run.err);
        ASSERT_TRUE(check.exit_status >= 0 && check.exit_status <= 2);
        // Statuses 0 and 1 both promise a run that succeeds.
        if (check.exit_status < 2) {
            ASSERT_EQ(run.exit_status, 0);
            continue;
        }
        ASSERT_NE(foreseen.statement, 0) << "an error without a step";
        ASSERT_EQ(run.exit_status, 2);
        const std::string locus =
            "At line " + std::to_string(foreseen.statement) + " of file fluxcal";
        // rfind at position 0 tests only whether the error output starts with the locus.
        ASSERT_EQ(run.err.rfind(locus, 0), 0u);
        // The line feeds on both sides demand the whole line, so a message that is merely a prefix
        // of the real one fails.
        ASSERT_NE(run.err.find("\nZelkor runtime error: " + foreseen.message + "\n"),
                  std::string::npos);
    }
}

}  // namespace fluxcal::testing
