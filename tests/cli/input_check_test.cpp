// SPDX-License-Identifier: BSD-3-Clause
// fluxcal --check on a table of mistaken inputs: its status, the key phrase of each finding, and
// that it leaves the directory exactly as it was. Where the check says the run would fail, the
// run itself, on the same inputs in a directory of its own, must fail at the same statement with
// the same message; both are written down by hand in the table.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/scratch_dir.h"
#include "support/tool_exec.h"

namespace fluxcal::testing {
namespace {

namespace fs = std::filesystem;

// 67 grid points 400, 405, ..., 730, with curve_scale and curve_factor on record 1.
std::string grid_curve(const std::string& scale_and_factor = "2 1") {
    std::string text = "400 1 " + scale_and_factor + "\n";
    for (int i = 2; i <= 67; ++i)
        text += std::to_string(400 + 5 * (i - 1)) + " 1\n";
    return text;
}

std::string header(int count, const std::string& jdn = "24.5") {
    return std::to_string(count) + " STAR_0001 NIGHT_012 EXP 1200.0 AIR 1.15 JDN " + jdn +
           " 'MODE A'\n";
}

// Five points sorted by wavelength: the window holds the points at 405 and 410.
const std::string five_points = "390 7\n405 20\n410 30\n420 40\n740 50\n";

const std::string good_control = "curve.dat\nspec.dat\n2.0\nout.dat\n4.0\n";

// Every file under the directory with its mode and content: what the check may not change.
std::map<std::string, std::string> snapshot(const std::string& directory) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        const std::string path = entry.path().string();
        std::string state = std::to_string(file_mode(path));
        if (entry.is_regular_file()) state += " " + read_file(path);
        if (entry.is_directory()) state += " directory";
        entries[path.substr(directory.size())] = state;
    }
    return entries;
}

ChildOutcome run_tool(const std::string& directory, const std::vector<std::string>& arguments,
                      bool as_unprivileged = false) {
    ChildSetup setup;
    setup.directory = directory;
    setup.as_unprivileged = as_unprivileged;
    const std::string tool = tool_for_child(as_unprivileged);
    return run_child([&arguments, &tool] { exec_tool(arguments, tool); }, setup);
}

// A directory of inputs: the good ones, then a case's changes.
class Inputs {
  public:
    Inputs() {
        write("fluxcal.in", good_control);
        write("curve.dat", grid_curve());
        write("spec.dat", header(5) + five_points);
    }
    void write(const std::string& name, const std::string& content, mode_t mode = 0644) {
        write_file(dir_.file(name), content, mode);
    }
    void remove(const std::string& name) { unlink(dir_.file(name).c_str()); }
    void make_directory(const std::string& name) {
        mkdir(dir_.file(name).c_str(), 0777);
        chmod(dir_.file(name).c_str(), 0777);
    }
    const std::string& path() const { return dir_.path(); }

  private:
    ScratchDir dir_;
};

struct RunFailure {
    int statement = 0;  // 0: the run does not fail
    std::string message;
};

struct CheckCase {
    const char* name;
    std::function<void(Inputs&)> change;
    int status;
    std::vector<std::string> phrases;
    RunFailure run_failure{};
    bool as_unprivileged = false;
};

std::string with_control(const std::string& curve, const std::string& spectrum,
                         const std::string& sigma, const std::string& output,
                         const std::string& divisor) {
    return curve + "\n" + spectrum + "\n" + sigma + "\n" + output + "\n" + divisor + "\n";
}

const std::vector<CheckCase>& cases() {
    static const std::vector<CheckCase> table = {
        {"GoodInput",
         [](Inputs&) {},
         0,
         {"sigma 2.", "divisor 4.", "first record: curve_scale 2., curve_factor 1.",
          "terminal line will read \" 1. 2.\"", "points: 5 point records, as the header counts",
          "window: points 2 to 3, wavelengths 405. to 410.: 2 data lines",
          "smallest 30., largest 50.; minimum.out will read \" 30 60\"", "Result: nothing to say"}},
        {"DecimalCommaInSigma",
         [](Inputs& in) {
             in.write("fluxcal.in", with_control("curve.dat", "spec.dat", "1,5", "out.dat", "4.0"));
         },
         1,
         {"sigma 1.\n", "\"1,5\" looks like a decimal comma (reading sigma from fluxcal.in)"}},
        {"DecimalCommaInThePoints",
         [](Inputs& in) {
             in.write("spec.dat", header(3) + "390,5 7,5\n405,5 20,5\n410,5 30,5\n");
         },
         1,
         {"\"390,5\" looks like a decimal comma (reading point 1 of the spectrum)",
          "(and so in 2 more records)"}},
        {"UnquotedOutputPathCutAtTheSlash",
         [](Inputs& in) {
             in.write("fluxcal.in",
                      with_control("curve.dat", "spec.dat", "2.0", "results/out.dat", "4.0"));
         },
         1,
         {"output file is cut at the slash to \"results\"",
          "write 'results/out.dat' between apostrophes"}},
        {"UnquotedNameCutAtAComma",
         [](Inputs& in) {
             in.write("curve,v2.dat", grid_curve());
             in.write("fluxcal.in",
                      with_control("curve,v2.dat", "spec.dat", "2.0", "out.dat", "4.0"));
         },
         2,
         {"response curve file is cut at the comma to \"curve\"",
          "\"curve\" does not exist: the run would create it empty"},
         {39, "End of file"}},
        {"UnquotedNameCutAtABlank",
         [](Inputs& in) {
             in.write("my spec.dat", header(5) + five_points);
             in.write("fluxcal.in",
                      with_control("curve.dat", "my spec.dat ! remark", "2.0", "out.dat", "4.0"));
         },
         2,
         {"spectrum file is cut at a blank to \"my\", but \"my spec.dat\" exists"},
         {61, "End of file"}},
        {"NameLongerThan45Characters",
         [](Inputs& in) {
             in.write("fluxcal.in",
                      with_control("curve.dat", "spec.dat", "2.0", std::string(50, 'o'), "4.0"));
         },
         1,
         {"output file has 50 characters and is cut to its first 45"}},
        {"CountLargerThanThePoints",
         [](Inputs& in) { in.write("spec.dat", header(7) + five_points); },
         2,
         {"the header counts 7 points, but 5 point records follow it",
          "statement 67, reading point 6 of the spectrum: End of file"},
         {67, "End of file"}},
        {"CountSmallerThanThePoints",
         [](Inputs& in) { in.write("spec.dat", header(4) + five_points); },
         1,
         {"the header counts 4 points, but 5 point records follow it; the run reads only"}},
        {"ZeroSigmaAndNegativeDivisor",
         [](Inputs& in) {
             in.write("fluxcal.in", with_control("curve.dat", "spec.dat", "0", "out.dat", "-4"));
         },
         1,
         {"sigma is 0., not a positive number", "the divisor is -4., not a positive number"}},
        {"SwitchValueTakesSigmaOut",
         [](Inputs& in) {
             in.write("curve.dat", grid_curve("-1 1"));
             in.write("fluxcal.in", with_control("curve.dat", "spec.dat", "0", "out.dat", "4"));
         },
         0,
         {"curve_scale is -1, the switch value", "response * 1. / 1. * 1. / 4."}},
        {"CurveOffTheGrid",
         [](Inputs& in) {
             std::string curve = grid_curve();
             curve.replace(curve.find("410 1"), 5, "411 1");
             in.write("curve.dat", curve);
         },
         1,
         {"the curve is not on the grid 400, 405, ..., 730: grid point 3 lies at 411., not "
          "at 410."}},
        {"CurveWithA68thRecord",
         [](Inputs& in) { in.write("curve.dat", grid_curve() + "735 1\n"); },
         1,
         {"the curve is not 67 records: the file goes on after the record of grid point 67"}},
        {"GridPointOnTwoRecords",
         [](Inputs& in) {
             std::string curve = grid_curve();
             curve.replace(curve.find("405 1"), 5, "405\n1");
             in.write("curve.dat", curve);
         },
         1,
         {"not 67 records of two values: grid point 2 takes its values from 2 records"}},
        {"FirstCurveRecordOfTwoValues",
         [](Inputs& in) {
             std::string curve = grid_curve();
             curve.replace(0, curve.find('\n'), "400 1");
             in.write("curve.dat", curve);
         },
         1,
         {"the first record holds fewer than four values",
          "first record: curve_scale 405., curve_factor 1."}},
        {"OutputIsTheSpectrum",
         [](Inputs& in) {
             in.write("fluxcal.in",
                      with_control("curve.dat", "spec.dat", "2.0", "spec.dat", "4.0"));
         },
         1,
         {"the output file \"spec.dat\" is also the spectrum file"}},
        {"EmptyWindow",
         [](Inputs& in) { in.write("spec.dat", header(0)); },
         1,
         {"points: 0 point records, as the header counts",
          "the correction window is empty: the output file gets its header line, with the "
          "count -1"}},
        {"WavelengthsThatDoNotIncrease",
         [](Inputs& in) { in.write("spec.dat", header(4) + "402 1\n410 2\n405 3\n420 4\n"); },
         1,
         {"the wavelengths do not increase: point 3 at 405. follows point 2 at 410."}},
        {"HeaderValueWithMoreDigitsThanItsField",
         [](Inputs& in) { in.write("spec.dat", header(5, "2453748.5") + five_points); },
         1,
         {"JDN is written 2453748.5, but the header line's e12.4 field shows it as 0.2454E+07"}},
        {"MissingControlFile",
         [](Inputs& in) { in.remove("fluxcal.in"); },
         2,
         {"\"fluxcal.in\" does not exist: the run would create it empty",
          "statement 29, reading the response curve file name from fluxcal.in: End of file"},
         {29, "End of file"}},
        {"MissingSpectrum",
         [](Inputs& in) { in.remove("spec.dat"); },
         2,
         {"statement 61, reading the spectrum header: End of file"},
         {61, "End of file"}},
        {"ShortCurve",
         [](Inputs& in) {
             const std::string curve = grid_curve();
             std::size_t end = 0;
             for (int k = 0; k < 50; ++k)
                 end = curve.find('\n', end) + 1;
             in.write("curve.dat", curve.substr(0, end));
         },
         2,
         {"statement 43, reading grid point 51 of the response curve: End of file"},
         {43, "End of file"}},
        {"BadValueInAPoint",
         [](Inputs& in) { in.write("spec.dat", header(3) + "390 7\n405 x20\n410 30\n"); },
         2,
         {"statement 67, reading point 2 of the spectrum: Bad real number in item 2 of list "
          "input"},
         {67, "Bad real number in item 2 of list input"}},
        {"OutputInAMissingDirectory",
         [](Inputs& in) {
             in.write("fluxcal.in",
                      with_control("curve.dat", "spec.dat", "2.0", "'nowhere/out.dat'", "4.0"));
         },
         2,
         {"statement 79, opening the output file: No such file or directory"},
         {79, "No such file or directory"}},
        {"OutputThatMayOnlyBeRead",
         [](Inputs& in) { in.write("out.dat", "old\n", 0444); },
         2,
         {"statement 81, writing the header line of the output file: Cannot write to file "
          "opened for READ"},
         {81, "Cannot write to file opened for READ"},
         true},
        {"SpectrumNamesADirectory",
         [](Inputs& in) {
             in.make_directory("data");
             in.write("fluxcal.in",
                      with_control("curve.dat", "data/spec.dat", "2.0", "out.dat", "4.0"));
         },
         2,
         {"spectrum file is cut at the slash to \"data\"",
          "statement 56, opening the spectrum file: Is a directory"},
         {56, "Is a directory"}},
    };
    return table;
}

void PrintTo(const CheckCase& check, std::ostream* out) {
    *out << check.name;
}

class InputCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(InputCheck, StatusPhrasesAndNothingTouched) {
    const CheckCase& check = GetParam();
    Inputs inputs;
    check.change(inputs);
    const auto before = snapshot(inputs.path());
    const auto outcome = run_tool(inputs.path(), {"--check"}, check.as_unprivileged);
    EXPECT_EQ(outcome.exit_status, check.status) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.err, "");
    for (const std::string& phrase : check.phrases) {
        EXPECT_NE(outcome.out.find(phrase), std::string::npos) << "missing: " << phrase << "\nin:\n"
                                                               << outcome.out;
    }
    EXPECT_EQ(snapshot(inputs.path()), before);
}

// The run itself, in a copy of the directory, meets the failure the check names.
TEST_P(InputCheck, RunFailsWhereTheCheckSays) {
    const CheckCase& check = GetParam();
    Inputs inputs;
    check.change(inputs);
    const auto outcome = run_tool(inputs.path(), {}, check.as_unprivileged);
    if (check.run_failure.statement == 0) {
        EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
        return;
    }
    EXPECT_EQ(outcome.exit_status, 2);
    const std::string locus =
        "At line " + std::to_string(check.run_failure.statement) + " of file fluxcal";
    EXPECT_EQ(outcome.err.rfind(locus, 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find("Zelkor runtime error: " + check.run_failure.message + "\n"),
              std::string::npos)
        << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, InputCheck, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InputCheckDirectories, EachDirectoryIsCheckedAndTheWorstStatusCounts) {
    Inputs good;
    Inputs failing;
    failing.remove("curve.dat");
    // In either order: the worse status is not the last one's.
    for (const auto& order : {std::vector<std::string>{"--check", good.path(), failing.path()},
                              std::vector<std::string>{"--check", failing.path(), good.path()}}) {
        const auto outcome = run_tool(good.path(), order);
        EXPECT_EQ(outcome.exit_status, 2) << order[1];
        EXPECT_NE(outcome.out.find("Checking " + good.path()), std::string::npos);
        EXPECT_NE(outcome.out.find("Checking " + failing.path()), std::string::npos);
        EXPECT_NE(outcome.out.find("Result: nothing to say"), std::string::npos);
        EXPECT_NE(outcome.out.find("statement 39"), std::string::npos);
        EXPECT_FALSE(file_exists(failing.path() + "/curve.dat"));
    }
}

// A run reads the curve twice over, which a named pipe cannot give; the check does not read the
// pipe, whose data would be lost to the run.
TEST(InputCheckPipes, CurveThatIsANamedPipeFailsAtTheRewind) {
    Inputs inputs;
    inputs.remove("curve.dat");
    ASSERT_EQ(mkfifo((inputs.path() + "/curve.dat").c_str(), 0644), 0);
    const auto before = snapshot(inputs.path());
    const auto outcome = run_tool(inputs.path(), {"--check"});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_NE(outcome.out.find("\"curve.dat\" is a named pipe, which the check does not read"),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("statement 41, rewinding the response curve file: Illegal seek"),
              std::string::npos);
    EXPECT_EQ(snapshot(inputs.path()), before);
}

// A spectrum or a control file that is a named pipe: the run would wait for its writer, and
// the check says so in its result rather than that nothing stops the run; it opens no pipe.
TEST(InputCheckPipes, AnInputPipeIsAWaitNotAGoAhead) {
    for (const std::string name : {"spec.dat", "fluxcal.in"}) {
        Inputs inputs;
        inputs.remove(name);
        ASSERT_EQ(mkfifo((inputs.path() + "/" + name).c_str(), 0644), 0);
        const auto before = snapshot(inputs.path());
        const auto outcome = run_tool(inputs.path(), {"--check"});
        EXPECT_EQ(outcome.exit_status, 1) << name;
        EXPECT_NE(outcome.out.find("warning: \"" + name +
                                   "\" is a named pipe, which the check does not read: the run "
                                   "would wait for a process to write into it\n"),
                  std::string::npos)
            << outcome.out;
        EXPECT_NE(outcome.out.find("; the run would wait for a process to write into \"" + name +
                                   "\".\n"),
                  std::string::npos)
            << outcome.out;
        EXPECT_EQ(outcome.out.find("nothing stops the run"), std::string::npos) << outcome.out;
        EXPECT_EQ(snapshot(inputs.path()), before);
    }
}

TEST(InputCheckDirectories, DirectoryThatCannotBeEnteredFails) {
    Inputs good;
    const auto outcome = run_tool(good.path(), {"--check", good.path() + "/none"});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_NE(outcome.out.find("cannot enter"), std::string::npos);
}

}  // namespace
}  // namespace fluxcal::testing
