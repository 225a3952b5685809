// SPDX-License-Identifier: BSD-3-Clause
// fluxcal-plot on the example's run: a valid PNG of the size asked for. Needs gnuplot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/child.h"
#include "support/scratch_dir.h"
#include "support/tool_exec.h"

namespace fluxcal::testing {
namespace {

bool gnuplot_installed() {
    return std::system("command -v gnuplot >/dev/null 2>&1") == 0;
}

// A directory in which the tool has run on the bundled example.
class ExampleRun {
  public:
    ExampleRun() {
        for (const char* name : {"fluxcal.in", "response.dat", "star.dat"}) {
            write_file(dir_.file(name), read_file(std::string(FLUXCAL_EXAMPLES) + "/" + name));
        }
    }
    ChildOutcome run_tool() const {
        return run_child([] { exec_tool({}); }, {.directory = dir_.path()});
    }
    ChildOutcome plot(std::vector<std::string> arguments) const {
        return run_child(
            [&arguments] {
                std::vector<char*> argv{const_cast<char*>("sh"), const_cast<char*>(FLUXCAL_PLOT)};
                for (std::string& argument : arguments)
                    argv.push_back(argument.data());
                argv.push_back(nullptr);
                execv("/bin/sh", argv.data());
                _exit(127);
            },
            {.directory = dir_.path()});
    }
    std::string file(const std::string& name) const { return dir_.file(name); }

  private:
    ScratchDir dir_;
};

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k)
        value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

// The PNG signature, then the IHDR chunk with the width and height.
void expect_png(const std::string& path, std::uint32_t width, std::uint32_t height) {
    const std::string png = read_file(path);
    ASSERT_GT(png.size(), 1000u) << path;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(big_endian(png, 16), width);
    EXPECT_EQ(big_endian(png, 20), height);
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}

TEST(Plot, ExampleRunGivesAPngOfTheSizeAskedFor) {
    if (!gnuplot_installed())
        GTEST_SKIP() << "gnuplot is not installed (apt-get install gnuplot-nox)";
    const ExampleRun example;
    ASSERT_EQ(example.run_tool().exit_status, 0);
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
    const auto outcome = example.plot({});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_NE(outcome.err.find("no calibrated spectrum \"star_cal.dat\""), std::string::npos)
        << outcome.err;
    EXPECT_FALSE(file_exists(example.file("fluxcal-plot.png")));
}

}  // namespace
}  // namespace fluxcal::testing
