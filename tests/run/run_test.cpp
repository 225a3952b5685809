// SPDX-License-Identifier: BSD-3-Clause
// Whole runs of the built tool: every output byte, the report and the exit status. Expected
// texts are worked out by hand: the inputs are chosen so that every value is exact (quarters
// and small integers), whose shortest texts and fields can be written down directly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "run/tool_run.h"

namespace fluxcal::testing {
namespace {

const std::string header_words =
    " STAR_0001 NIGHT_012 EXP   0.1200E+04 AIR   0.1150E+01 JDN   0.2454E+07 MODE A"
    "               sigma(pixel)= ";

// The header line for the fixed header words: the i3 count field and the f7.4 sigma field.
std::string header_line(const std::string& count_field, const std::string& sigma_field) {
    return count_field + header_words + sigma_field + "\n";
}

// A response curve of 1 at every grid point, with curve_scale and curve_factor 1.
std::string flat_curve() {
    std::string curve = "400 1 1 1\n";
    for (int i = 2; i <= 67; ++i)
        curve += std::to_string(395 + 5 * i) + " 1\n";
    return curve;
}

// Seven points: two before the window, three in it, one negative signal just before 730,
// which ends the window.
const std::string seven_points = spectrum_header(7) +
                                 "390 100\n"
                                 "395 5\n"
                                 "402.5 30\n"
                                 "405 20\n"
                                 "410 50\n"
                                 "420 -3\n"
                                 "730 40\n";

class RunTest : public ::testing::Test {
  protected:
    void write_inputs(const std::string& sigma, const std::string& curve_scale,
                      const std::string& spectrum) {
        tool_.write("fluxcal.in", control_file("curve.dat", "spec.dat", sigma, "out.dat", "4.0"));
        tool_.write("curve.dat", stepped_curve(curve_scale, "1.0"));
        tool_.write("spec.dat", spectrum);
    }
    // Sigma and divisor 1 over a curve of 1 everywhere: a data line is the signal less signal_min.
    void write_flat_inputs(const std::string& spectrum) {
        tool_.write("fluxcal.in", control_file("curve.dat", "spec.dat", "1", "out.dat", "1"));
        tool_.write("curve.dat", flat_curve());
        tool_.write("spec.dat", spectrum);
    }
    ToolRun tool_;
};

// signal_min is 20 (points 3 to 7 with a signal of 0 or more), signal_max 50. Each value is
// (s - 20) * r * 2 / 2 * 1 / 4 with r from the quarter steps: 1.125 at 402.5, 1.25 at 405,
// 1.5 at 410.
TEST_F(RunTest, CalibratesTheWindowPoints) {
    write_inputs("2.0", "2.0", seven_points);
    const auto outcome = tool_.run();
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, " 1. 2.\n");
    EXPECT_EQ(tool_.read("out.dat"), header_line("  3", " 2.0000") +
                                         " 402.5 2.8125\n"
                                         " 405. 0.\n"
                                         " 410. 11.25\n");
    EXPECT_EQ(tool_.read("minimum.out"), " 20 60\n");
}

// With curve_scale -1 both it and sigma become 1: the values are (s - 20) * r / 4.
TEST_F(RunTest, SwitchValueSetsCurveScaleAndSigmaToOne) {
    write_inputs("3.0", "-1", seven_points);
    const auto outcome = tool_.run();
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.out, " 1. -1.\n");
    EXPECT_EQ(tool_.read("out.dat"), header_line("  3", " 1.0000") +
                                         " 402.5 2.8125\n"
                                         " 405. 0.\n"
                                         " 410. 11.25\n");
}

TEST_F(RunTest, AlmostMinusOneIsNoSwitch) {
    write_inputs("123.0", "-1.001", spectrum_header(0));
    const auto outcome = tool_.run();
    EXPECT_EQ(outcome.out, " 1. -1.001\n");
    EXPECT_EQ(tool_.read("out.dat"), header_line(" -1", "*******"));
}

TEST_F(RunTest, EmptyOrNegativeCountWritesNoDataLine) {
    const std::pair<int, std::string> cases[] = {{0, " -1"}, {-5, " -6"}};
    for (const auto& [count, field] : cases) {
        write_inputs("1", "1", spectrum_header(count) + "401 7\n");
        const auto outcome = tool_.run();
        EXPECT_EQ(outcome.exit_status, 0) << count;
        EXPECT_EQ(tool_.read("out.dat"), header_line(field, " 1.0000")) << count;
        EXPECT_EQ(tool_.read("minimum.out"), " 65530 10\n") << count;
    }
}

// Points at 380, 381, ..., 750 with signal j at point j: the window runs from the point at 401
// (j = 22) to the one at 728 (j = 349), signal_min is 3 and signal_max 371; the response is 1.
TEST_F(RunTest, WindowOfA371PointSpectrum) {
    std::string spectrum = spectrum_header(371);
    std::string expected = header_line("328", " 1.0000");
    for (int j = 1; j <= 371; ++j) {
        spectrum += std::to_string(379 + j) + " " + std::to_string(j) + "\n";
        if (j >= 22 && j <= 349) {
            expected += " " + std::to_string(379 + j) + ". " + std::to_string(j - 3) + ".\n";
        }
    }
    write_flat_inputs(spectrum);
    const auto outcome = tool_.run();
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(tool_.read("out.dat"), expected);
    EXPECT_EQ(tool_.read("minimum.out"), " 0 380\n");
}

// Many points: the storage grows several times over while they are read and keeps every one.
TEST_F(RunTest, TwentyThousandPointsKeepTheirValues) {
    constexpr int points = 20000;
    std::string spectrum = spectrum_header(points);
    std::string expected = header_line("***", " 1.0000");
    for (int j = 1; j <= points; ++j) {
        const std::string wavelength = std::to_string(401 + j % 300);
        spectrum += wavelength + " " + std::to_string(j) + "\n";
        // Points 2 to 19999 form the window; signal_min is 3, the response 1 throughout.
        if (j >= 2 && j < points)
            expected += " " + wavelength + ". " + std::to_string(j - 3) + ".\n";
    }
    write_flat_inputs(spectrum);
    const auto outcome = tool_.run();
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(tool_.read("out.dat"), expected);
    EXPECT_EQ(tool_.read("minimum.out"), " 0 20010\n");
}

// A window of 1000 points overflows the i3 count; the line keeps its 117 characters.
TEST_F(RunTest, CountOfAThousandOverflowsItsField) {
    std::string spectrum = spectrum_header(1002);
    for (int j = 1; j <= 1002; ++j)
        spectrum += "500 0\n";
    write_inputs("1", "1", spectrum);
    const auto outcome = tool_.run();
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    const std::string out = tool_.read("out.dat");
    const std::string header = header_line("***", " 1.0000");
    ASSERT_EQ(header.size(), 118u);
    EXPECT_EQ(out.substr(0, header.size()), header);
    // Every data line is the point at 500 with nothing left above signal_min.
    std::string lines;
    for (int j = 0; j < 1000; ++j)
        lines += " 500. 0.\n";
    EXPECT_EQ(out.substr(header.size()), lines);
}

// Storage grows only with the points actually read: a claim of two billion points over a short
// file ends with the end-of-file report, also when the process may not reserve much memory.
TEST_F(RunTest, CountBeyondTheFileEndsAtTheMissingPoint) {
    write_inputs("1", "1", spectrum_header(2000000000) + "401 1\n402 2\n");
    ChildSetup setup;
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizers' shadow memory needs more address space
    setup.prepare = [] {
        const rlimit limit{256u << 20, 256u << 20};
        setrlimit(RLIMIT_AS, &limit);
    };
#endif
    const auto outcome = tool_.run(setup);
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, report("At line 67 of file fluxcal (Unit 26 \"" +
                                      std::string("spec.dat") + std::string(37, ' ') + "\")\n",
                                  "End of file"));
}

// A value the reader leaves unassigned (here a null between two commas) holds zero.
TEST_F(RunTest, UnassignedItemHoldsZero) {
    write_inputs("1", "1", spectrum_header(0));
    tool_.write("curve.dat", "400 1,,1\n" + stepped_curve("1", "1").substr(10));
    const auto outcome = tool_.run();
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, " 1. 0.\n");
}

TEST_F(RunTest, QuotedPathReachesIntoADirectory) {
    mkdir(tool_.dir().file("data").c_str(), 0755);
    tool_.write("fluxcal.in", control_file("'data/curve.dat'", "spec.dat", "1", "out.dat", "1"));
    tool_.write("data/curve.dat", stepped_curve("1", "1"));
    tool_.write("spec.dat", spectrum_header(0));
    const auto outcome = tool_.run();
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, " 1. 1.\n");
}

TEST_F(RunTest, UnquotedPathStopsAtTheSlash) {
    mkdir(tool_.dir().file("data").c_str(), 0755);
    tool_.write("fluxcal.in", control_file("data/curve.dat", "spec.dat", "1", "out.dat", "1"));
    const auto outcome = tool_.run();
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, report("At line 38 of file fluxcal\n", "Is a directory"));
}

TEST_F(RunTest, LongNameIsCutTo45Characters) {
    const std::string long_name = std::string(45, 'o') + "utput";
    write_inputs("1", "1", spectrum_header(0));
    tool_.write("fluxcal.in", control_file("curve.dat", "spec.dat", "1", long_name, "1"));
    const auto outcome = tool_.run();
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(tool_.read(std::string(45, 'o')), header_line(" -1", " 1.0000"));
    EXPECT_FALSE(tool_.exists(long_name));
}

// The spectrum is read and closed before its file is opened again for the output, whose first
// record then cuts off the rest of the old content.
TEST_F(RunTest, OutputFileMayBeTheSpectrumFile) {
    write_inputs("2.0", "2.0", seven_points);
    tool_.write("fluxcal.in", control_file("curve.dat", "spec.dat", "2.0", "spec.dat", "4.0"));
    const auto outcome = tool_.run();
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(tool_.read("spec.dat"), header_line("  3", " 2.0000") +
                                          " 402.5 2.8125\n"
                                          " 405. 0.\n"
                                          " 410. 11.25\n");
}

TEST_F(RunTest, MissingControlFileIsCreatedEmpty) {
    const auto outcome = tool_.run();
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err,
              report("At line 29 of file fluxcal (Unit 24 \"fluxcal.in\")\n", "End of file"));
    EXPECT_TRUE(tool_.exists("fluxcal.in"));
    EXPECT_FALSE(tool_.exists("minimum.out"));
}

std::string padded(const std::string& name) {
    return name + std::string(45 - name.size(), ' ');
}

// Each failing statement names itself; once the terminal line's step has passed, its line is
// still written when the report closes standard output.
TEST_F(RunTest, EveryFailingStatementIsNamed) {
    const std::string curve_locus = "(Unit 25 \"" + padded("curve.dat") + "\")\n";
    const std::string spectrum_locus = "(Unit 26 \"" + padded("spec.dat") + "\")\n";
    std::string short_curve = stepped_curve("2.0", "1.0");
    short_curve.resize(short_curve.rfind("720"));
    struct Case {
        std::string name, control, curve, spectrum, out, err;
    };
    const std::string good = control_file("curve.dat", "spec.dat", "2", "out.dat", "4");
    const Case cases[] = {
        {"29", "", "", "", "",
         report("At line 29 of file fluxcal (Unit 24 \"fluxcal.in\")\n", "End of file")},
        {"31", control_file("curve.dat", "spec.dat", "abc", "out.dat", "4"), "", "", "",
         report("At line 31 of file fluxcal (Unit 24 \"fluxcal.in\")\n",
                "Bad real number in item 1 of list input")},
        {"39", good, "", "", "",
         report("At line 39 of file fluxcal " + curve_locus, "End of file")},
        {"43", good, short_curve, "", " 1. 2.\n",
         report("At line 43 of file fluxcal " + curve_locus, "End of file")},
        {"56", control_file("curve.dat", "'none/spec.dat'", "2", "out.dat", "4"),
         stepped_curve("2", "1"), "", " 1. 2.\n",
         report("At line 56 of file fluxcal\n", "No such file or directory")},
        {"61", good, stepped_curve("2", "1"), "", " 1. 2.\n",
         report("At line 61 of file fluxcal " + spectrum_locus, "End of file")},
        {"67", good, stepped_curve("2", "1"), spectrum_header(3) + "401 1\n402 2\n", " 1. 2.\n",
         report("At line 67 of file fluxcal " + spectrum_locus, "End of file")},
        {"79", control_file("curve.dat", "spec.dat", "2", "'none/out.dat'", "4"),
         stepped_curve("2", "1"), spectrum_header(0), " 1. 2.\n",
         report("At line 79 of file fluxcal\n", "No such file or directory")},
    };
    for (const Case& c : cases) {
        ToolRun tool;
        if (!c.control.empty()) tool.write("fluxcal.in", c.control);
        if (!c.curve.empty()) tool.write("curve.dat", c.curve);
        if (!c.spectrum.empty()) tool.write("spec.dat", c.spectrum);
        const auto outcome = tool.run();
        EXPECT_EQ(outcome.exit_status, 2) << c.name;
        EXPECT_EQ(outcome.err, c.err) << c.name;
        EXPECT_EQ(outcome.out, c.out) << c.name;
    }
}

TEST_F(RunTest, ExtremaFileThatCannotBeOpenedFailsAt95) {
    write_inputs("2.0", "2.0", seven_points);
    mkdir(tool_.dir().file("minimum.out").c_str(), 0755);
    const auto outcome = tool_.run();
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, report("At line 95 of file fluxcal\n", "Is a directory"));
    // The calibrated file was complete and closed before.
    EXPECT_EQ(tool_.read("out.dat").substr(0, 3), "  3");
}

TEST_F(RunTest, StandardOutputOnAFullDeviceFailsTheStop) {
    write_inputs("2.0", "2.0", seven_points);
    const auto outcome = tool_.run({.prepare = redirect(1, "/dev/full", O_WRONLY)});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, report("At line 101 of file fluxcal\n", "No space left on device"));
    EXPECT_EQ(tool_.read("minimum.out"), " 20 60\n");
}

// With both streams on one pipe or file, the terminal line stands between the report's second
// and third lines.
TEST_F(RunTest, TerminalLineBetweenTracebackAndMessage) {
    write_inputs("2.0", "2.0", "");
    const auto outcome = tool_.run({.prepare = [] { dup2(1, 2); }});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.out, std::string("At line 61 of file fluxcal (Unit 26 \"") +
                               padded("spec.dat") + "\")\n" + traceback_line +
                               " 1. 2.\nZelkor runtime error: End of file\n");
}

// A process that writes the text into the named pipe and closes it, after waiting the delay.
class PipeProducer {
  public:
    PipeProducer(const std::string& fifo, std::string text, int delay_ms) {
        pid_ = fork();
        if (pid_ != 0) return;
        usleep(static_cast<useconds_t>(delay_ms) * 1000);
        const int end = open(fifo.c_str(), O_WRONLY);
        if (end < 0) _exit(1);
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t count = write(end, text.data() + at, text.size() - at);
            if (count <= 0) _exit(2);
            at += static_cast<std::size_t>(count);
        }
        close(end);
        _exit(0);
    }
    // A producer the run never let in would wait in its open forever.
    ~PipeProducer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    PipeProducer(const PipeProducer&) = delete;
    PipeProducer& operator=(const PipeProducer&) = delete;

  private:
    pid_t pid_;
};

// A spectrum read from a named pipe ends when its producer closes the pipe: the run holds no
// write end of its own. An alarm ends a run that would wait forever.
TEST_F(RunTest, SpectrumFromANamedPipeEndsWithItsProducer) {
    const std::string complete = seven_points.substr(0, seven_points.size() - 1);
    const std::string point_short = seven_points.substr(0, seven_points.rfind("730"));
    struct Case {
        std::string name, text;
        int delay_ms, status;
        std::string err;
    };
    const Case cases[] = {
        {"no final line feed", complete, 0, 0, ""},
        {"producer opens late", complete, 300, 0, ""},
        {"a point short", point_short, 0, 2,
         report("At line 67 of file fluxcal (Unit 26 \"" + padded("spec.fifo") + "\")\n",
                "End of file")},
    };
    for (const Case& c : cases) {
        ToolRun tool;
        tool.write("fluxcal.in", control_file("curve.dat", "spec.fifo", "2.0", "out.dat", "4.0"));
        tool.write("curve.dat", stepped_curve("2.0", "1.0"));
        const std::string fifo = tool.dir().file("spec.fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
        PipeProducer producer(fifo, c.text, c.delay_ms);
        const auto outcome = tool.run({.prepare = [] { alarm(20); }});
        EXPECT_EQ(outcome.signal, 0) << c.name;
        EXPECT_EQ(outcome.exit_status, c.status) << c.name;
        EXPECT_EQ(outcome.err, c.err) << c.name;
        if (c.status == 0) {
            EXPECT_EQ(tool.read("out.dat"), header_line("  3", " 2.0000") +
                                                " 402.5 2.8125\n"
                                                " 405. 0.\n"
                                                " 410. 11.25\n")
                << c.name;
        }
    }
}

// The bundled example, a 2048-pixel spectrum: every output byte equals what exact rational
// arithmetic and a direct search for the shortest digits give (tools/expected_run.py).
TEST(RunExample, MatchesTheIndependentComputation) {
    const std::string examples = FLUXCAL_TEST_DATA "/../../examples/";
    const std::string expected = FLUXCAL_TEST_DATA "/example-run/";
    ToolRun tool;
    for (const char* name : {"fluxcal.in", "response.dat", "star.dat"}) {
        tool.write(name, read_file(examples + name));
    }
    const auto outcome = tool.run();
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, read_file(expected + "terminal.out"));
    EXPECT_EQ(tool.read("star_cal.dat"), read_file(expected + "star_cal.dat"));
    EXPECT_EQ(tool.read("minimum.out"), read_file(expected + "minimum.out"));
}

}  // namespace
}  // namespace fluxcal::testing
