// SPDX-License-Identifier: BSD-3-Clause
// fluxcal-plot on the example's run: a valid picture of the size asked for, its axes' units and
// the bad pixels marked; mistaken command lines and control files said in words.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/scratch_dir.h"
#include "support/tool_exec.h"

namespace fluxcal::testing {
namespace {

// The script finds gnuplot on the system's PATH, which is the one it is started with.
bool gnuplot_installed() {
    return access("/usr/bin/gnuplot", X_OK) == 0;
}

// A directory in which the tool has run on the bundled example.
class ExampleRun {
  public:
    ExampleRun() {
        for (const char* name : {"fluxcal.in", "response.dat", "star.dat"}) {
            write_file(dir_.file(name), read_file(std::string(FLUXCAL_EXAMPLES) + "/" + name));
        }
        // A copy of the script that a child without root's rights can reach, wherever the
        // checkout lies.
        write_file(script_, read_file(FLUXCAL_PLOT), 0755);
    }
    ChildOutcome run_tool() const {
        return run_child([] { exec_tool({}); }, {.directory = dir_.path()});
    }
    ChildOutcome plot(std::vector<std::string> arguments, bool as_unprivileged = false) const {
        return run_child(
            [this, &arguments] {
                arguments.insert(arguments.begin(), script_);
                exec_program("/bin/sh", arguments);
            },
            {.directory = dir_.path(), .as_unprivileged = as_unprivileged});
    }
    std::string file(const std::string& name) const { return dir_.file(name); }

  private:
    ScratchDir dir_;
    // Keeps the script out of the example's directory. It must be declared before script_, whose
    // initializer uses it: members are initialized in the order of their declaration.
    ScratchDir script_dir_;
    std::string script_ = script_dir_.file("fluxcal-plot");
};

// PNG stores its numbers with the highest byte first: the bytes 00 00 02 80 give 2 * 256 + 128 =
// 640. The caller must make sure that four bytes are there from at onwards.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    // The cast matters for bytes from 0x80 up: as a signed char they would be negative, and the OR
    // would set all the higher bits of the value.
    for (std::size_t k = 0; k < 4; ++k)
        value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

// The PNG signature, then the IHDR chunk with the width and height.
void expect_png(const std::string& path, std::uint32_t width, std::uint32_t height) {
    const std::string png = read_file(path);
    // Makes the fixed offsets below valid. A failure leaves only this helper, and the calling test
    // goes on.
    ASSERT_GT(png.size(), 1000u) << path;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // The signature takes bytes 0 to 7 and the chunk's length 8 to 11, so the type stands at 12,
    // the width at 16 and the height at 20.
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(big_endian(png, 16), width);
    EXPECT_EQ(big_endian(png, 20), height);
    // The last chunk has no data: its type and a checksum of four bytes each end the file, so a
    // picture cut short is noticed.
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}

TEST(Plot, ExampleRunGivesAPngOfTheSizeAskedFor) {
    if (!gnuplot_installed())
        GTEST_SKIP() << "gnuplot is not installed (apt-get install gnuplot-nox)";
    const ExampleRun example;
    ASSERT_EQ(example.run_tool().exit_status, 0);
    // Asks for a size other than the default, so that an ignored option would show. The second
    // call without options must give the default name and 1000 by 900.
    const auto outcome = example.plot({"--output", example.file("small.png"), "--size", "640x480"});
    ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
    expect_png(example.file("small.png"), 640, 480);
    ASSERT_EQ(example.plot({}).exit_status, 0);
    expect_png(example.file("fluxcal-plot.png"), 1000, 900);
}

TEST(Plot, DirectoryWithoutTheRunsOutputIsRefused) {
    if (!gnuplot_installed())
        GTEST_SKIP() << "gnuplot is not installed (apt-get install gnuplot-nox)";
    const ExampleRun example;
    // No run_tool() before this, so the calibrated spectrum is missing. The script must say so and
    // leave no picture behind.
    const auto outcome = example.plot({});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_NE(outcome.err.find("no calibrated spectrum \"star_cal.dat\""), std::string::npos)
        << outcome.err;
    EXPECT_FALSE(file_exists(example.file("fluxcal-plot.png")));
}

// The records of a file after its first whose second value is negative, read by strtof.
int negative_second_values(const std::string& path) {
    std::istringstream lines(read_file(path));
    std::string line;
    // Drops the first record, which is a header and not a point.
    std::getline(lines, line);
    int count = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string x, y;
        // A record with fewer than two words is passed over, and a second word that is not a
        // number counts as 0, so neither is taken for negative.
        if (words >> x >> y && std::strtof(y.c_str(), nullptr) < 0) ++count;
    }
    return count;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Plot, AxesCarryTheirUnitsAndBadPixelsAreMarked) {
    if (!gnuplot_installed())
        GTEST_SKIP() << "gnuplot is not installed (apt-get install gnuplot-nox)";
    const ExampleRun example;
    ASSERT_EQ(example.run_tool().exit_status, 0);
    // The expected counts are taken from the files themselves, so the test holds if the example
    // data change, as long as some calibrated value is negative.
    const int negative_signals = negative_second_values(example.file("star.dat"));
    const int negative_values = negative_second_values(example.file("star_cal.dat"));
    ASSERT_GT(negative_values, 0);

    ASSERT_EQ(example.plot({"--svg"}).exit_status, 0);
    const std::string plain = read_file(example.file("fluxcal-plot.svg"));
    // An SVG holds its labels as text. The angle brackets match a whole label, so ">calibrated
    // flux<" also shows that no unit is added unless one is given.
    EXPECT_TRUE(contains(plain, ">wavelength [nm]<"));
    EXPECT_TRUE(contains(plain, ">calibrated flux<"));
    EXPECT_TRUE(
        contains(plain, "negative signals (bad pixels): " + std::to_string(negative_signals)));
    EXPECT_TRUE(contains(plain, "negative calibrated values: " + std::to_string(negative_values)));

    // The relative name ends up in the example's directory, because the script runs there.
    const auto outcome = example.plot({"--svg", "--output", "units.svg", "--wavelength-unit",
                                       "angstrom", "--flux-unit", "erg/s/cm2/A"});
    ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
    const std::string units = read_file(example.file("units.svg"));
    EXPECT_TRUE(contains(units, ">wavelength [angstrom]<"));
    EXPECT_TRUE(contains(units, ">calibrated flux [erg/s/cm2/A]<"));
}

TEST(Plot, NoBadPixelsNoMark) {
    if (!gnuplot_installed())
        GTEST_SKIP() << "gnuplot is not installed (apt-get install gnuplot-nox)";
    const ExampleRun example;
    // The example's negative signals made positive: a minus sign stands only before them.
    std::string spectrum = read_file(example.file("star.dat"));
    // A blank takes the place of each minus sign, so "-12.5" becomes " 12.5" and the values stay
    // separate words. This has to happen before the run, which computes star_cal.dat from it.
    for (char& c : spectrum)
        if (c == '-') c = ' ';
    write_file(example.file("star.dat"), spectrum);
    ASSERT_EQ(example.run_tool().exit_status, 0);
    // Makes sure that the case is really free of negative values before the absence of the mark is
    // tested.
    ASSERT_EQ(negative_second_values(example.file("star_cal.dat")), 0);
    ASSERT_EQ(example.plot({"--svg"}).exit_status, 0);
    EXPECT_FALSE(contains(read_file(example.file("fluxcal-plot.svg")), "negative"));
}

// A mistaken command line: one line naming the culprit, a pointer to --help, status 64, no
// picture. Checked before gnuplot is looked for, so that it needs none.
TEST(Plot, MistakenCommandLines) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x", "."}, "unknown option '-x'"},
        {{"--output"}, "--output needs a file name"},
        {{"--flux-unit"}, "--flux-unit needs a unit"},
        {{"--wavelength-unit"}, "--wavelength-unit needs a unit"},
        {{"--size", "1000"}, "--size takes WIDTHxHEIGHT, such as 1000x900"},
        {{"--size", "10x20x30"}, "--size takes WIDTHxHEIGHT, such as 1000x900"},
    };
    const ExampleRun example;
    for (const Case& c : cases) {
        const auto outcome = example.plot(c.args);
        EXPECT_EQ(outcome.exit_status, 64) << c.message;
        // Compares the whole error output, so a further line, such as a complaint about gnuplot,
        // would fail the case.
        EXPECT_EQ(outcome.err,
                  "fluxcal-plot: " + c.message + "\nTry 'fluxcal-plot --help' for the options.\n");
        EXPECT_EQ(outcome.out, "");
        // No case gets as far as naming an output file, so the default name is the one to look
        // for.
        EXPECT_FALSE(file_exists(example.file("fluxcal-plot.png"))) << c.message;
    }
}

TEST(Plot, ControlFileThatNamesNothingIsSaidInWords) {
    if (!gnuplot_installed())
        GTEST_SKIP() << "gnuplot is not installed (apt-get install gnuplot-nox)";
    struct Case {
        std::string control;
        std::string message;
    };
    // A control file of blank records counts as empty, and a blank record 2 as missing. In the
    // last case the slash comes first and ends the name before its first character, so the name is
    // empty although the record is not.
    const Case cases[] = {
        {"", "./fluxcal.in is empty: it holds none of the five settings of a run"},
        {"\n  \n", "./fluxcal.in is empty"},
        {"response.dat\n\n", "./fluxcal.in names no spectrum file: record 2 is missing"},
        {"response.dat\nstar.dat\n1.5\n", "./fluxcal.in names no output file: record 4"},
        {"/data/curve.dat\nstar.dat\n1.5\nout.dat\n1\n",
         "record 1 of ./fluxcal.in gives an empty name for the response curve file"},
    };
    const ExampleRun example;
    for (const Case& c : cases) {
        // Each pass overwrites the control file of the same directory; the tool is never run here,
        // because the script must stop at the control file.
        write_file(example.file("fluxcal.in"), c.control);
        const auto outcome = example.plot({});
        EXPECT_EQ(outcome.exit_status, 2) << c.message;
        EXPECT_TRUE(outcome.err.starts_with("fluxcal-plot: " + c.message)) << outcome.err;
        // An empty name must be put into words and not shown as a pair of quotes with nothing
        // between them.
        EXPECT_FALSE(contains(outcome.err, "\"\"")) << outcome.err;
    }
    // One the user may not read: as root, the script runs without root's rights.
    write_file(example.file("fluxcal.in"), "response.dat\n", 0);
    // Mode 0 does not stop root from reading, so the script is started as an unprivileged user to
    // meet the refusal.
    const auto outcome = example.plot({}, true);
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, "fluxcal-plot: cannot read ./fluxcal.in: permission denied\n");
}

}  // namespace
}  // namespace fluxcal::testing
