// SPDX-License-Identifier: BSD-3-Clause
// fluxcal --check on a table of mistaken inputs: its status, the key phrase of each finding, and
// that it leaves the directory exactly as it was. Where the check says the run would fail, the
// run itself, on the same inputs in a directory of its own, must fail at the same statement with
// the same message; both are written down by hand in the table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tool_command.h"
#include "run/step_table.h"
#include "support/child.h"
#include "support/scratch_dir.h"
#include "support/tool_exec.h"

namespace fluxcal::testing {
namespace {

namespace fs = std::filesystem;

// 67 grid points 400, 405, ..., 730, with curve_scale and curve_factor on record 1.
std::string grid_curve(const std::string& scale_and_factor = "2 1") {
    // Record 1 holds four values where the others hold two. The pair is taken as text, so a case
    // can put other numbers in it: "-1 1" gives the record "400 1 -1 1".
    std::string text = "400 1 " + scale_and_factor + "\n";
    // Grid point i lies at 400 + 5 * (i - 1): i = 2 gives 405 and i = 67 gives 730. Cases that
    // edit the curve search for such records as "410 1", so the form "wavelength blank 1" must
    // stay as it is.
    for (int i = 2; i <= 67; ++i)
        text += std::to_string(400 + 5 * (i - 1)) + " 1\n";
    return text;
}

// The count is what the header claims, not what follows it, so header(7) + five_points makes a
// file whose header and points disagree. The JDN value is text, to keep its digits as written:
// "2453748.5" after a one-digit count stands in columns 47 to 55, which expected_findings() relies
// on.
std::string header(int count, const std::string& jdn = "24.5") {
    return std::to_string(count) + " STAR_0001 NIGHT_012 EXP 1200.0 AIR 1.15 JDN " + jdn +
           " 'MODE A'\n";
}

// Five points sorted by wavelength: the window holds the points at 405 and 410.
const std::string five_points = "390 7\n405 20\n410 30\n420 40\n740 50\n";

// One value to a record, in the order curve, spectrum, sigma, output, divisor. with_control()
// keeps the same order, and the record numbers expected of fluxcal.in (3 for sigma, 4 for the
// output) follow from it.
const std::string good_control = "curve.dat\nspec.dat\n2.0\nout.dat\n4.0\n";

// Every file under the directory with its mode and content: what the check may not change.
std::map<std::string, std::string> snapshot(const std::string& directory) {
    // A sorted map makes two snapshots comparable with ==, in whatever order the directory lists
    // its entries. A file that appears or vanishes shows as a key too many or too few.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        const std::string path = entry.path().string();
        std::string state = std::to_string(file_mode(path));
        // The content is read from regular files alone. Reading a named pipe would block until a
        // writer came, and the pipe tests take snapshots too, so a pipe is recorded by its mode.
        if (entry.is_regular_file()) state += " " + read_file(path);
        if (entry.is_directory()) state += " directory";
        // The key is the path below the directory, with its leading slash, such as "/spec.dat".
        entries[path.substr(directory.size())] = state;
    }
    return entries;
}

// Runs the tool to its end with the given directory as its working directory, where it finds
// fluxcal.in and the relative names in it. The lambda holds references to the arguments and the
// tool's path; both outlive the child, since its outcome is what run_child returns.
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
    // These inputs give status 0 and no finding, as the GoodInput case checks. A finding in
    // another case therefore comes from that case's change.
    Inputs() {
        write("fluxcal.in", good_control);
        write("curve.dat", grid_curve());
        write("spec.dat", header(5) + five_points);
    }
    void write(const std::string& name, const std::string& content, mode_t mode = 0644) {
        write_file(dir_.file(name), content, mode);
    }
    void remove(const std::string& name) { unlink(dir_.file(name).c_str()); }
    // mkdir takes the umask off the mode it is given, so with umask 022 the directory would get
    // 0755. The chmod sets 0777 whatever the umask is.
    void make_directory(const std::string& name) {
        mkdir(dir_.file(name).c_str(), 0777);
        chmod(dir_.file(name).c_str(), 0777);
    }
    const std::string& path() const { return dir_.path(); }

  private:
    ScratchDir dir_;
};

// What the bare run must print on its error output when it fails: the statement in the first line,
// and the message as the whole rest of the line after "Zelkor runtime error: ".
struct RunFailure {
    int statement = 0;  // 0: the run does not fail
    std::string message;
};

// One row of the table, shared by the three parameterised tests below. Status 0 allows notes, 1
// means warnings with which the run still goes through, and 2 means the run would fail, so a row
// with status 2 also fills in run_failure. The phrases are searched for one by one in the output,
// in no particular order.
struct CheckCase {
    const char* name;
    // Applied anew to fresh Inputs in each test, so it must give the same files each time and keep
    // nothing between calls.
    std::function<void(Inputs&)> change;
    int status;
    std::vector<std::string> phrases;
    RunFailure run_failure{};
    // Root may write to a file of mode 0444, so a case that depends on a refused write has to run
    // without root's rights.
    bool as_unprivileged = false;
};

// The values are pasted in as they stand, without apostrophes added. A case thus chooses between
// results/out.dat, which the read cuts at the slash, and 'nowhere/out.dat' in apostrophes, which
// it keeps whole.
std::string with_control(const std::string& curve, const std::string& spectrum,
                         const std::string& sigma, const std::string& output,
                         const std::string& divisor) {
    return curve + "\n" + spectrum + "\n" + sigma + "\n" + output + "\n" + divisor + "\n";
}

const std::vector<CheckCase>& cases() {
    // The table is built once, on the first call, and handed out by reference. The names become
    // parts of test names and keys of expected_findings(), so they must be unique and made of
    // letters and digits; renaming a row here without renaming its key there would silently drop
    // the comparison of its findings.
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
             // A comma separates values in a list-directed read, so "1,5" gives sigma 1 and the 5
             // is left unread. The run goes through with the wrong sigma, hence a warning and
             // status 1.
             in.write("fluxcal.in", with_control("curve.dat", "spec.dat", "1,5", "out.dat", "4.0"));
         },
         1,
         {"sigma 1.\n", "\"1,5\" looks like a decimal comma (reading sigma from fluxcal.in)"}},
        {"DecimalCommaInThePoints",
         [](Inputs& in) {
             // Each point takes two values, so "390,5 7,5" is read as 390 and 5. All three records
             // have the mistake, but the check reports it once, at point 1, and counts the other
             // two.
             in.write("spec.dat", header(3) + "390,5 7,5\n405,5 20,5\n410,5 30,5\n");
         },
         1,
         {"\"390,5\" looks like a decimal comma (reading point 1 of the spectrum)",
          "(and so in 2 more records)"}},
        {"UnquotedOutputPathCutAtTheSlash",
         [](Inputs& in) {
             // An unquoted slash ends a list-directed read, which leaves "results" as the file
             // name. The run can still write a file of that name, so this is a warning and not a
             // failure.
             in.write("fluxcal.in",
                      with_control("curve.dat", "spec.dat", "2.0", "results/out.dat", "4.0"));
         },
         1,
         {"output file is cut at the slash to \"results\"",
          "write 'results/out.dat' between apostrophes"}},
        {"UnquotedNameCutAtAComma",
         [](Inputs& in) {
             // The file with the comma in its name exists, yet the run opens "curve". Opening
             // creates that file empty, and the failure comes later, at the first read from it,
             // statement 39.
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
             // The read stops at the first blank and gives "my". The finding must still recognise
             // the existing file "my spec.dat" in the record, without taking the remark after it
             // as part of the name.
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
             // Both values are doubtful but readable, and the arithmetic goes on with them. The
             // row expects a warning for each and a run that ends with status 0.
             in.write("fluxcal.in", with_control("curve.dat", "spec.dat", "0", "out.dat", "-4"));
         },
         1,
         {"sigma is 0., not a positive number", "the divisor is -4., not a positive number"}},
        {"SwitchValueTakesSigmaOut",
         [](Inputs& in) {
             // With curve_scale at -1 sigma drops out of the formula, so the same sigma of 0 that
             // earns a warning in the row above earns none here. The divisor still counts: the
             // formula ends in "/ 4.".
             in.write("curve.dat", grid_curve("-1 1"));
             in.write("fluxcal.in", with_control("curve.dat", "spec.dat", "0", "out.dat", "4"));
         },
         0,
         {"curve_scale is -1, the switch value", "response * 1. / 1. * 1. / 4."}},
        {"CurveOffTheGrid",
         [](Inputs& in) {
             // Grid point 3 belongs at 400 + 5 * 2 = 410. The replacement has the same length,
             // five characters, so the record and all after it keep their places.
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
        {"CurveWithAWordAfterIts67Records",
         [](Inputs& in) { in.write("curve.dat", grid_curve() + "\n\nend of curve\n"); },
         1,
         {"the curve is not 67 records: the file goes on after the record of grid point 67"}},
        {"CurveWithBlankRecordsAfterIts67Records",
         [](Inputs& in) { in.write("curve.dat", grid_curve() + "\n  \n\t\n"); },
         0,
         {"grid: 67 points at 400, 405, ..., 730", "Result: nothing to say"}},
        {"PointRecordsOfTwoBytes",
         [](Inputs& in) { in.write("spec.dat", header(3) + "/\n/\n/\n/\n"); },
         1,
         {"the header counts 3 points, but 4 point records follow it"}},
        {"GridPointOnTwoRecords",
         [](Inputs& in) {
             // A list-directed read that lacks a value goes on to the next record. Point 2 thus
             // still gets 405 and 1, and the run succeeds although the file has 68 records.
             std::string curve = grid_curve();
             curve.replace(curve.find("405 1"), 5, "405\n1");
             in.write("curve.dat", curve);
         },
         1,
         {"not 67 records of two values: grid point 2 takes its values from 2 records"}},
        {"FirstCurveRecordOfTwoValues",
         [](Inputs& in) {
             // The first read wants four values and finds two, so it takes the others from the
             // next record, "405 1": curve_scale becomes 405 and curve_factor 1. The run still
             // ends with status 0, because after the rewind the points are read again from the
             // start, two values each.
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
        {"HeaderValueWithMoreDigitsThanItsFieldIsANote",
         [](Inputs& in) { in.write("spec.dat", header(5, "2453748.5") + five_points); },
         0,
         {"note: JDN is written 2453748.5, and the header line's e12.4 field shows it as "
          "0.2454E+07"}},
        {"HeaderWordsCutToTheirLength",
         [](Inputs& in) {
             // Three texts are each longer than the run keeps: 11 characters cut to 9, 4 to 3 and
             // 23 to 20. The last stands in columns 55 to 79, which is 25 columns, since the range
             // takes in the apostrophes that the character count leaves out.
             in.write("spec.dat",
                      "5 HD_10700_AB NIGHT_012 EXPO 1200.0 AIR 1.15 JDN 24.5 "
                      "'grating B, order 2 of 3'\n" +
                          five_points);
         },
         1,
         {"warning: header_text_1 is written \"HD_10700_AB\", 11 characters, but the run keeps "
          "its first 9, \"HD_10700_\"",
          "warning: label_1 is written \"EXPO\", 4 characters, but the run keeps its first 3, "
          "\"EXP\"",
          "warning: header_text_3 is written \"grating B, order 2 of 3\", 23 characters, but the "
          "run keeps its first 20, \"grating B, order 2 o\""}},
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
             // The loop moves end past one newline at a time, so after 50 turns the substring
             // holds 50 whole records. The read for grid point 51 is then the first to find
             // nothing.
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
             // The apostrophes keep the slash in the name, unlike in the row with results/out.dat.
             // The run therefore really looks for a directory "nowhere", and the open at statement
             // 79 fails.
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
             // Cut at the slash, the name becomes "data", which exists here as a directory. The
             // open itself fails at statement 56, where a missing name would have been created
             // empty and failed at the read, statement 61.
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

// GoogleTest finds this function by its name and the namespace of CheckCase. Without it a failed
// test would print the parameter as raw bytes.
void PrintTo(const CheckCase& check, std::ostream* out) {
    *out << check.name;
}

// Needs no state of its own: each test makes its own Inputs, so the tests can run in any order or
// at the same time.
class InputCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(InputCheck, StatusPhrasesAndNothingTouched) {
    const CheckCase& check = GetParam();
    Inputs inputs;
    check.change(inputs);
    // Taken after the change and before the tool runs, so that the comparison at the end sees what
    // the tool did and not what the case set up.
    const auto before = snapshot(inputs.path());
    const auto outcome = run_tool(inputs.path(), {"--check"}, check.as_unprivileged);
    EXPECT_EQ(outcome.exit_status, check.status) << outcome.out << outcome.err;
    // Findings go to the standard output, even those that give status 2; the error output stays
    // empty.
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
    // Rows with status 1 come here too: a warning must not be about something that stops the run.
    if (check.run_failure.statement == 0) {
        EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
        return;
    }
    EXPECT_EQ(outcome.exit_status, 2);
    const std::string locus =
        "At line " + std::to_string(check.run_failure.statement) + " of file fluxcal";
    // rfind with position 0 looks at the start of the text alone, so the result is 0 just when the
    // error output begins with this line.
    EXPECT_EQ(outcome.err.rfind(locus, 0), 0u) << outcome.err;
    // The newline closes the message, so a longer message that merely begins with the expected one
    // does not pass.
    EXPECT_NE(outcome.err.find("Zelkor runtime error: " + check.run_failure.message + "\n"),
              std::string::npos)
        << outcome.err;
}

// The validator's line for each finding of some cases, worked out by hand from their files:
// "code severity file record first-last statement", "-" for null.
const std::map<std::string, std::vector<std::string>>& expected_findings() {
    // Cases without a row here are held to the schema and the status alone, while GoodInput's
    // empty list demands that there be no finding. As an example of the counting, BadValueInAPoint
    // has its header on record 1, so point 2 is on record 3, and in "405 x20" the bad value fills
    // columns 5 to 7.
    static const std::map<std::string, std::vector<std::string>> table = {
        {"GoodInput", {}},
        {"DecimalCommaInSigma", {"decimal-comma warning fluxcal.in 3 1-3 -"}},
        {"UnquotedOutputPathCutAtTheSlash", {"name-cut-by-slash warning fluxcal.in 4 1-15 -"}},
        {"CountLargerThanThePoints",
         {"point-count-differs warning spec.dat - - -", "end-of-file error spec.dat - - 67"}},
        {"MissingControlFile", {"missing-file error fluxcal.in - - 29"}},
        {"BadValueInAPoint", {"bad-value error spec.dat 3 5-7 67"}},
        {"HeaderValueWithMoreDigitsThanItsFieldIsANote",
         {"header-value-digits-shown note spec.dat 1 47-55 -"}},
        {"HeaderWordsCutToTheirLength",
         {"header-word-cut warning spec.dat 1 3-13 -", "header-word-cut warning spec.dat 1 25-28 -",
          "header-word-cut warning spec.dat 1 55-79 -"}},
    };
    return table;
}

// The findings as JSON Lines follow the schema in doc/, with the same status as the text; the
// validator (Python's own JSON reader and jsonschema) gives back what each finding says.
TEST_P(InputCheck, JsonLinesFollowTheSchema) {
    if (!program_succeeds("/usr/bin/python3", {"-c", "import jsonschema"}))
        GTEST_SKIP() << "needs /usr/bin/python3 with jsonschema (Debian python3-jsonschema)";
    const CheckCase& check = GetParam();
    Inputs inputs;
    check.change(inputs);
    const auto outcome = run_tool(inputs.path(), {"--check", "--json"}, check.as_unprivileged);
    EXPECT_EQ(outcome.exit_status, check.status) << outcome.out;
    // The first newline must also be the last character, so no finding may put a raw line break
    // into the output.
    EXPECT_EQ(outcome.out.find('\n'), outcome.out.size() - 1) << "one line: " << outcome.out;
    std::vector<std::string> validator = {
        std::string(FLUXCAL_SOURCE_DIR) + "/tests/cli/validate_findings.py",
        std::string(FLUXCAL_SOURCE_DIR) + "/doc/check-findings.schema.json"};
    // The statement numbers come from the tool's own step table, so the script needs no second
    // list that could fall out of step with it.
    for (const RunStep& step : run_steps)
        validator.push_back(std::to_string(step.statement));
    ScratchDir scratch;
    write_file(scratch.file("check.jsonl"), outcome.out);
    ChildSetup setup;
    setup.prepare = redirect(0, scratch.file("check.jsonl"), O_RDONLY);
    const auto validated =
        run_child([&validator] { exec_program("/usr/bin/python3", validator); }, setup);
    ASSERT_EQ(validated.exit_status, 0) << validated.err << "\n" << outcome.out;
    const std::vector<std::string> lines = lines_of(validated.out);
    // The validator's lines read "code severity file ...", so the blanks on both sides pick out
    // the severity as a whole word. Status 2 and the presence of an error must go together, in
    // both directions.
    const bool has_error = validated.out.find(" error ") != std::string::npos;
    EXPECT_EQ(has_error, check.status == 2) << validated.out;
    const auto expected = expected_findings().find(check.name);
    if (expected != expected_findings().end()) {
        EXPECT_EQ(lines, expected->second);
    }
}

// The name of the row ends the test's name, as in
// Cases/InputCheck.JsonLinesFollowTheSchema/GoodInput, which lets a filter pick out a single row.
INSTANTIATE_TEST_SUITE_P(Cases, InputCheck, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A warning, a failure and a clean directory, in that order: the worst status counts, whichever
// stands last; the output is the same whether the checks run one after another or at once, and a
// list file and a shard choose the directories as they do for a batch.
TEST(InputCheckDirectories, TheWorstStatusCountsWhateverTheOrderAndTheJobs) {
    // The three directories have status 1 (four points counted, five present), 2 (no curve) and 0.
    Inputs warning;
    warning.write("spec.dat", header(4) + five_points);
    Inputs failing;
    failing.remove("curve.dat");
    Inputs good;
    const std::vector<std::string> dirs = {warning.path(), failing.path(), good.path()};
    const auto one_by_one = run_tool(good.path(), {"--check", dirs[0], dirs[1], dirs[2], "-j1"});
    EXPECT_EQ(one_by_one.exit_status, 2);
    for (const std::string& dir : dirs)
        EXPECT_NE(one_by_one.out.find("Checking " + dir), std::string::npos) << dir;
    // The blocks must stand in the order of the arguments.
    EXPECT_LT(one_by_one.out.find("Checking " + dirs[1]),
              one_by_one.out.find("Checking " + dirs[2]));
    EXPECT_NE(one_by_one.out.find("statement 39"), std::string::npos);
    // A run would create the missing curve empty; the check must not.
    EXPECT_FALSE(file_exists(failing.path() + "/curve.dat"));
    // The options stand between the directories here and the job count is a word of its own, but
    // the directories keep their order, so the output must match byte for byte.
    const auto at_once = run_tool(good.path(), {"-j", "3", dirs[0], "--check", dirs[1], dirs[2]});
    EXPECT_EQ(at_once.exit_status, 2);
    EXPECT_EQ(at_once.out, one_by_one.out);

    // The list lies in the tool's working directory, so the relative name list.txt finds it.
    // Counted from 0, shard 0/2 takes the entries 0 and 2, whose worst status is 1, and shard 1/2
    // takes entry 1, the failing one. The two calls also try both spellings, with a blank and with
    // an equals sign.
    write_file(good.path() + "/list.txt", dirs[0] + "\n" + dirs[1] + "\n" + dirs[2] + "\n");
    const auto even =
        run_tool(good.path(), {"--check", "--dirs-from", "list.txt", "--shard", "0/2"});
    EXPECT_EQ(even.exit_status, 1) << even.out;  // the warning and the good directory
    EXPECT_EQ(even.out.find("Checking " + dirs[1]), std::string::npos);
    const auto odd = run_tool(good.path(), {"--check", "--dirs-from", "list.txt", "--shard=1/2"});
    EXPECT_EQ(odd.exit_status, 2);
    EXPECT_EQ(lines_of(odd.out)[0],
              "Checking " + dirs[1] + " (read only: nothing is written or created)");
}

// Of two steps that would fail, the run meets the first, and the result names it.
TEST(InputCheckDirectories, OfTwoFailingStepsTheFirstIsNamed) {
    // The missing spectrum fails at statement 61 and the output's missing directory at 79. The
    // check must go on past the first failure to report the second, yet its result names 61.
    Inputs inputs;
    inputs.remove("spec.dat");
    inputs.write("fluxcal.in", with_control("curve.dat", "spec.dat", "2.0", "'none/out.dat'", "4"));
    const auto outcome = run_tool(inputs.path(), {"--check"});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_NE(outcome.out.find("statement 79, opening the output file"), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("Result: the run would fail at statement 61, reading the spectrum "
                               "header.\n"),
              std::string::npos)
        << outcome.out;
}

// A run reads the curve twice over, which a named pipe cannot give; the check does not read the
// pipe, whose data would be lost to the run.
TEST(InputCheckPipes, CurveThatIsANamedPipeFailsAtTheRewind) {
    Inputs inputs;
    inputs.remove("curve.dat");
    ASSERT_EQ(mkfifo((inputs.path() + "/curve.dat").c_str(), 0644), 0);
    // The snapshot does not open the pipe, so it cannot block or disturb what is tested.
    const auto before = snapshot(inputs.path());
    const auto outcome = run_tool(inputs.path(), {"--check"});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_NE(outcome.out.find("\"curve.dat\" is a named pipe, which the check does not read"),
              std::string::npos)
        << outcome.out;
    // The rewind is certain to fail on a pipe, which makes this status 2, whereas a pipe that is
    // read once is a wait and gives status 1.
    EXPECT_NE(outcome.out.find("statement 41, rewinding the response curve file: Illegal seek"),
              std::string::npos);
    EXPECT_EQ(snapshot(inputs.path()), before);
}

// A spectrum or a control file that is a named pipe: the run would wait for its writer, and
// the check says so in its result rather than that nothing stops the run; it opens no pipe.
TEST(InputCheckPipes, AnInputPipeIsAWaitNotAGoAhead) {
    for (const std::string name : {"spec.dat", "fluxcal.in"}) {
        Inputs inputs;
        // mkfifo fails on a name that exists, so the regular file has to go first.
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
        // This is the wording of a result that has warnings alone. Here it would be misleading,
        // since the run would stand still until someone writes.
        EXPECT_EQ(outcome.out.find("nothing stops the run"), std::string::npos) << outcome.out;
        EXPECT_EQ(snapshot(inputs.path()), before);
    }
}

// The processes whose parent is the one given, from their lines in /proc.
std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Process directories in /proc are named by their number; other entries, such as "self"
        // and "meminfo", are passed over.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const std::string stat = read_file(entry.path().string() + "/stat");
        // The last parenthesis is the one that closes the name. In "12 (a) b) S 7 ..." a search
        // for the first would cut inside the name, while this one leaves " S 7 ...", from which
        // the state S and the parent 7 are read.
        const std::size_t after_name = stat.rfind(')');
        if (after_name == std::string::npos) continue;  // ended meanwhile
        std::istringstream fields(stat.substr(after_name + 1));
        std::string state;
        pid_t parent_of_entry = 0;
        if (fields >> state >> parent_of_entry && parent_of_entry == parent)
            children.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return children;
}

// A check process killed while it reads: its directory still has its block, in its place in the
// list, with status 2 and the finding that names the signal; the others are as they would be.
TEST(InputCheckDirectories, AKilledCheckProcessLeavesItsDirectoryUnchecked) {
    Inputs good;
    Inputs big;
    std::string points;
    for (int k = 0; k < 400000; ++k)
        points += "405 20\n";
    // The count agrees with the records, so the big directory has no mistake of its own: its one
    // finding must come from the kill. The 400000 records are there to keep its check busy long
    // enough to be caught.
    big.write("spec.dat", header(400000) + points);
    for (const bool json : {false, true}) {
        std::vector<std::string> args = {"--check", "-j", "2", big.path(), good.path()};
        if (json) args.push_back("--json");
        const StartedTool tool = start_tool(args, good.path());
        // The big directory's check is started first, and takes a while: the first check
        // process seen is killed, or the first of two seen at once.
        bool killed = false;
        // The limit turns a check process that is never seen into a failed test instead of an
        // endless loop.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!killed && std::chrono::steady_clock::now() < give_up) {
            const std::vector<pid_t> children = children_of(tool.pid);
            if (children.empty()) {
                // WNOHANG makes this a question and not a wait, and WNOWAIT leaves the exit status
                // in place for finish_tool. When the tool has not ended, si_pid stays 0, which is
                // why the structure starts zeroed.
                siginfo_t ended{};  // the tool ended, left for finish_tool to reap
                if (waitid(P_PID, static_cast<id_t>(tool.pid), &ended,
                           WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    ended.si_pid == tool.pid)
                    break;
                usleep(200);
            } else {
                // Process numbers normally rise, so the smallest belongs to the check started
                // first, the big directory's. If the kill fails, the loop looks again.
                killed = kill(*std::min_element(children.begin(), children.end()), SIGKILL) == 0;
            }
        }
        // The tool is waited for before anything is asserted, because a failed ASSERT returns at
        // once and would leave it running.
        const ChildOutcome outcome = finish_tool(tool);
        ASSERT_TRUE(killed) << outcome.out;
        EXPECT_EQ(outcome.exit_status, 2) << outcome.out << outcome.err;
        EXPECT_EQ(outcome.err, "");
        const std::vector<std::string> lines = lines_of(outcome.out);
        ASSERT_FALSE(lines.empty());
        if (json) {
            // The killed check still has its line, and in first place; the good directory's line
            // follows, untouched by the kill.
            ASSERT_EQ(lines.size(), 2u) << outcome.out;
            EXPECT_TRUE(
                lines[1].starts_with("{\"directory\":\"" + good.path() + "\",\"status\":0,"))
                << lines[1];
            EXPECT_EQ(lines[0],
                      "{\"directory\":\"" + big.path() +
                          "\",\"status\":2,\"result\":\"the check could not read every "
                          "input\",\"findings\":[{\"code\":\"check-incomplete\",\"severity\":"
                          "\"error\",\"file\":null,\"record\":null,\"columns\":null,\"statement\":"
                          "null,\"step\":null,\"message\":\"the check's process was killed by "
                          "signal 9 (SIGKILL)\"}]}");
        } else {
            const std::string block = "Checking " + big.path() +
                                      " (read only: nothing is written or created)\n"
                                      "  the check could not go on: the check's process was "
                                      "killed by signal 9 (SIGKILL)\n"
                                      "\nResult: the check could not read every input.\n";
            // The text begins with the whole block of the big directory, and the blank line and
            // the next heading come straight after it, so nothing of a half-finished report may
            // slip in between.
            EXPECT_TRUE(outcome.out.starts_with(block + "\nChecking " + good.path()))
                << outcome.out;
            EXPECT_TRUE(
                outcome.out.ends_with("Result: nothing to say; the run would go through.\n"))
                << outcome.out;
        }
    }
}

// A directory and a file whose names are not UTF-8, checked as JSON and read back by Python's
// own reader: the bytes of each name, exactly, and a real "\xc3\xbf" told from the byte 0xff.
TEST(InputCheckDirectories, NamesThatAreNotUtf8ComeBackFromTheJson) {
    if (!program_succeeds("/usr/bin/python3", {"-c", "import json"}))
        GTEST_SKIP() << "needs /usr/bin/python3";
    ScratchDir scratch;
    const std::string directory = scratch.file("d\xff\xc3\xbf\xed\xa0\x80");
    // 0xc0 0xaf is an overlong form of the slash but holds no slash byte, so this is a plain file
    // name. The control file has it in apostrophes.
    const std::string spectrum = "s\xfe\xc0\xaf.dat";  // named by the control file, missing
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    write_file(directory + "/fluxcal.in",
               with_control("curve.dat", "'" + spectrum + "'", "2.0", "out.dat", "4.0"));
    write_file(directory + "/curve.dat", grid_curve());
    const auto outcome = run_tool(scratch.path(), {"--check", "--json", directory});
    EXPECT_EQ(outcome.exit_status, 2) << outcome.out;
    write_file(scratch.file("check.jsonl"), outcome.out);
    ChildSetup setup;
    setup.prepare = redirect(0, scratch.file("check.jsonl"), O_RDONLY);
    // Python prints the directory and then each finding's file, one to a line. The surrogateescape
    // handler turns a lone surrogate such as U+DCFF back into the byte 0xff.
    const ChildOutcome names = run_child(
        [] {
            exec_program("/usr/bin/python3",
                         {"-c",
                          "import json, sys\n"
                          "line = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
                          "files = [f['file'] for f in line['findings'] if f['file'] is not None]\n"
                          "for name in [line['directory']] + files:\n"
                          "    sys.stdout.buffer.write(name.encode('utf-8', 'surrogateescape') + "
                          "b'\\n')\n"});
        },
        setup);
    ASSERT_EQ(names.exit_status, 0) << names.err << outcome.out;
    const std::vector<std::string> lines = lines_of(names.out);
    ASSERT_GE(lines.size(), 2u) << names.out;
    EXPECT_EQ(lines[0], directory);
    EXPECT_NE(std::find(lines.begin() + 1, lines.end(), spectrum), lines.end()) << names.out;
}

// Each file a run of a batch would refuse is a warning of its own code; the bare run is not
// stopped by any of them, so the rest of the check stands.
TEST(InputCheckBatch, EachFileABatchRefusesHasItsOwnCode) {
    struct Case {
        const char* code;
        // An ASSERT inside a change returns from that lambda alone. The test goes on and also
        // reports the missing finding.
        std::function<void(Inputs&)> change;
        std::string file;
    };
    const Case cases[] = {
        {"batch-refuses-link",
         [](Inputs& in) { ASSERT_EQ(symlink("elsewhere", (in.path() + "/out.dat").c_str()), 0); },
         "out.dat"},
        {"batch-refuses-link",
         [](Inputs& in) {
             // The curve stays readable through the link, so it is the link itself and not a
             // missing file that the warning is about.
             ASSERT_EQ(rename((in.path() + "/curve.dat").c_str(), (in.path() + "/c").c_str()), 0);
             ASSERT_EQ(symlink("c", (in.path() + "/curve.dat").c_str()), 0);
         },
         "curve.dat"},
        {"batch-refuses-linked-output",
         [](Inputs& in) {
             // The second name raises the file's link count to 2, while minimum.out remains a
             // regular file and no symbolic link.
             in.write("minimum.out", "old\n");
             ASSERT_EQ(link((in.path() + "/minimum.out").c_str(), (in.path() + "/x").c_str()), 0);
         },
         "minimum.out"},
        {"batch-refuses-special-output",
         [](Inputs& in) { ASSERT_EQ(mkfifo((in.path() + "/minimum.out").c_str(), 0666), 0); },
         "minimum.out"},
        {"batch-refuses-device-input",
         [](Inputs& in) {
             in.write("fluxcal.in",
                      with_control("'/dev/null'", "spec.dat", "2.0", "out.dat", "4.0"));
         },
         "/dev/null"},
    };
    for (const Case& c : cases) {
        Inputs inputs;
        // The same directory is checked before the change, to show that the finding was not there
        // already.
        const auto clean = run_tool(inputs.path(), {"--check", "--json"});
        EXPECT_EQ(clean.out.find("batch-refuses"), std::string::npos) << clean.out;
        c.change(inputs);
        const auto outcome = run_tool(inputs.path(), {"--check", "--json"});
        // The text ends after the file's closing quote, so code, severity and file must match
        // exactly while record, columns and message are left open.
        const std::string finding = std::string("{\"code\":\"") + c.code +
                                    "\",\"severity\":\"warning\",\"file\":\"" + c.file + "\"";
        EXPECT_NE(outcome.out.find(finding), std::string::npos) << c.code << "\n" << outcome.out;
        // At least 1 and not exactly 1, since other findings on the same file may raise the
        // status.
        EXPECT_GE(outcome.exit_status, 1) << outcome.out;
    }
}

// The working directory is a good one, so the tool itself starts normally, and the missing
// directory is met as an argument. It is reported on the standard output like any finding, with
// status 2.
TEST(InputCheckDirectories, DirectoryThatCannotBeEnteredFails) {
    Inputs good;
    const auto outcome = run_tool(good.path(), {"--check", good.path() + "/none"});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_NE(outcome.out.find("cannot enter"), std::string::npos);
}

}  // namespace
}  // namespace fluxcal::testing
