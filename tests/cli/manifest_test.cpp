// SPDX-License-Identifier: BSD-3-Clause
// The manifest of a bare run and of a batch, and its verification, through the built tool.
#ifdef FLUXCAL_PROVENANCE

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/tool_command.h"
#include "provenance/sha256.h"
#include "support/scratch_dir.h"

namespace fluxcal::testing {
namespace {

// sha256sum of the example's terminal line, " 0.38031 2.5" and its line feed.
constexpr const char* example_stdout_sha256 =
    "50eba47a410dc09cd4f427272a44b15ff8ae18f996b3816539388105302dba05";
// sha256sum of no bytes at all.
constexpr const char* empty_sha256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

bool have_jsonschema() {
    return access("/usr/bin/python3", X_OK) == 0 &&
           run_child([] {
               execl("/usr/bin/python3", "python3", "-c", "import jsonschema", nullptr);
               _exit(127);
           }).exit_status == 0;
}

// The validator's lines for the manifest, its relative directories taken from `root`; it fails
// the test when a line breaks the schema or a digest is not its file's (hashlib's).
std::vector<std::string> validated(const std::string& root, const std::string& manifest) {
    ChildSetup setup;
    setup.directory = root;
    setup.prepare = redirect(0, manifest, O_RDONLY);
    const auto outcome = run_child(
        [] {
            const std::string script =
                std::string(FLUXCAL_SOURCE_DIR) + "/tests/cli/validate_manifest.py";
            const std::string schema =
                std::string(FLUXCAL_SOURCE_DIR) + "/doc/run-manifest.schema.json";
            execl("/usr/bin/python3", "/usr/bin/python3", script.c_str(), schema.c_str(), nullptr);
            _exit(127);
        },
        setup);
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err << "\n" << read_file(manifest);
    return lines_of(outcome.out);
}

void flip_byte(const std::string& path, off_t at) {
    std::string bytes = read_file(path);
    ASSERT_LT(static_cast<std::size_t>(at), bytes.size());
    bytes[static_cast<std::size_t>(at)] ^= 1;
    write_file(path, bytes);
}

Tree example_with(const Tree& changes) {
    Tree files = example_inputs();
    for (const auto& [name, content] : changes)
        files[name] = content;
    return files;
}

// A run that fails at the spectrum's header: the spectrum is missing (the run makes it empty),
// and an older minimum.out lies in the directory, which the run does not write.
Tree failing_inputs() {
    Tree files = example_inputs();
    files.erase("star.dat");
    files["minimum.out"] = " 1 2\n";
    return files;
}

struct BareCase {
    const char* name;
    Tree inputs;
    std::string expected;  // the validator's line, the directory left out
    friend void PrintTo(const BareCase& bare, std::ostream* out) { *out << bare.name; }
};

class BareRunManifest : public ::testing::TestWithParam<BareCase> {};

// The bare run with --manifest: the same bytes on the standard streams, the same status, the
// same files as the bare run alone, and one line that names what it read and wrote.
TEST_P(BareRunManifest, IsTheBareRunWithOneLineBeside) {
    if (!have_jsonschema()) GTEST_SKIP() << "needs /usr/bin/python3 with python3-jsonschema";
    const BareCase& bare = GetParam();
    ScratchDir root;
    write_tree(root.file("plain"), bare.inputs);
    write_tree(root.file("recorded"), bare.inputs);
    const auto plain = run_tool({.args = {}, .directory = root.file("plain")});
    const auto recorded = run_tool(
        {.args = {"--manifest", root.file("m.jsonl")}, .directory = root.file("recorded")});
    EXPECT_EQ(recorded.exit_status, plain.exit_status);
    EXPECT_EQ(recorded.out, plain.out);
    EXPECT_EQ(recorded.err, plain.err);
    EXPECT_EQ(read_tree(root.file("recorded")), read_tree(root.file("plain")));
    const auto lines = validated(root.path(), root.file("m.jsonl"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(lines[0].find(' ') + 1), bare.expected);
    // The directory as its absolute path.
    EXPECT_TRUE(lines[0].starts_with("b'/")) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BareRunManifest,
    ::testing::Values(
        BareCase{"Succeeds", example_inputs(),
                 std::string("0 - ") + example_stdout_sha256 +
                     " fluxcal.in:input response.dat:input star.dat:input star_cal.dat:output "
                     "minimum.out:output"},
        BareCase{"FailsKeepingAnOlderMinimum", failing_inputs(),
                 std::string("2 61 ") + example_stdout_sha256 +
                     " fluxcal.in:input response.dat:input star.dat:input"},
        BareCase{"FailsAtOnce",
                 {{"fluxcal.in", ""}},
                 std::string("2 29 ") + empty_sha256 + " fluxcal.in:input"}),
    [](const auto& info) { return std::string(info.param.name); });

// A run whose output file is its spectrum: the input is recorded with the bytes the run read
// (sha256sum of the example's star.dat), not with those it wrote over them.
TEST(BareRunManifestTest, AnInputWrittenOverKeepsTheDigestOfWhatWasRead) {
    ScratchDir root;
    write_tree(root.path(),
               example_with({{"fluxcal.in", "response.dat\nstar.dat\n1.5\nstar.dat\n1000.0\n"}}));
    const auto run = run_tool({.args = {"--manifest", "m.jsonl"}, .directory = root.path()});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string line = read_file(root.file("m.jsonl"));
    EXPECT_NE(line.find("{\"name\":\"star.dat\",\"role\":\"input\",\"size\":41039,\"sha256\":"
                        "\"362f5cbb5aa1c1e44779919e0a98ab7ffd425a4eafbbfd3c2c0ba80b85d1ff5c\"}"),
              std::string::npos)
        << line;
    const auto written = provenance::digest_of_file(AT_FDCWD, root.file("star.dat"));
    ASSERT_TRUE(written);
    EXPECT_NE(line.find("{\"name\":\"star.dat\",\"role\":\"output\",\"size\":" +
                        std::to_string(written->size) + ",\"sha256\":\"" + written->sha256 + "\"}"),
              std::string::npos)
        << line;
}

// Every file under the root with its size, modification time and inode: what a verification
// must leave exactly as it was.
std::vector<std::string> tree_listing(const std::string& root) {
    std::vector<std::string> listing;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        struct stat status {};
        lstat(entry.path().c_str(), &status);
        listing.push_back(entry.path().string() + " " + std::to_string(status.st_size) + " " +
                          std::to_string(status.st_mtim.tv_sec) + "." +
                          std::to_string(status.st_mtim.tv_nsec) + " " +
                          std::to_string(status.st_ino));
    }
    std::sort(listing.begin(), listing.end());
    return listing;
}

// A stop signal sent to the tool reaches its run; the line records the run's end by it, and the
// tool ends by the same signal, as the bare run alone would.
TEST(BareRunManifestTest, AStopSignalEndsTheRunAndTheToolAlike) {
    ScratchDir root;
    Tree inputs = example_inputs();
    inputs.erase("star.dat");
    write_tree(root.path(), inputs);
    ASSERT_EQ(mkfifo(root.file("star.dat").c_str(), 0666), 0);  // the run waits there
    const StartedTool tool = start_tool({"--manifest", "m.jsonl"}, root.path());
    // Whenever it comes, the signal ends the run: it cannot end by itself on the silent pipe.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(tool.pid, SIGTERM);
    const auto outcome = finish_tool(tool);
    EXPECT_EQ(outcome.signal, SIGTERM) << outcome.err;
    const std::string line = read_file(root.file("m.jsonl"));
    EXPECT_TRUE(line.starts_with("{\"directory\":") && line.ends_with("]}\n")) << line;
    EXPECT_NE(line.find(",\"status\":143,"), std::string::npos) << line;
}

// A batch in a, b, a directory whose name is not UTF-8 and a failing one, then their manifest.
struct RecordedBatch {
    ScratchDir root;
    std::string odd_name = "c\xff\xfe";
    ChildOutcome batch;

    RecordedBatch() {
        for (const char* dir : {"a", "b"})
            write_tree(root.file(dir), example_inputs());
        write_tree(root.file(odd_name), example_inputs());
        write_tree(root.file("d"), failing_inputs());
        batch = run_tool({.args = {"-j", "4", "--manifest", "m.jsonl", "a", "b", odd_name, "d"},
                          .directory = root.path()});
    }
    std::string manifest() const { return root.file("m.jsonl"); }
};

const std::string success_files =
    " fluxcal.in:input response.dat:input star.dat:input star_cal.dat:output minimum.out:output";

TEST(BatchManifest, OneLinePerRunFollowingTheSchema) {
    if (!have_jsonschema()) GTEST_SKIP() << "needs /usr/bin/python3 with python3-jsonschema";
    RecordedBatch recorded;
    EXPECT_EQ(recorded.batch.exit_status, 2) << recorded.batch.out << recorded.batch.err;
    const std::string ok = std::string(" 0 - ") + example_stdout_sha256 + success_files;
    const std::vector<std::string> expected = {
        "b'a'" + ok, "b'b'" + ok, "b'c\\xff\\xfe'" + ok,
        std::string("b'd' 2 61 ") + example_stdout_sha256 +
            " fluxcal.in:input response.dat:input star.dat:input"};
    EXPECT_EQ(validated(recorded.root.path(), recorded.manifest()), expected);
}

// Many runs ending at once: each line whole, each directory once.
TEST(BatchManifest, LinesOfRunsEndingTogetherNeverInterleave) {
    ScratchDir root;
    std::vector<std::string> args = {"-j", "8", "--manifest", "m.jsonl"};
    constexpr int runs = 48;
    for (int k = 0; k < runs; ++k) {
        const std::string dir = "run" + std::to_string(k);
        write_tree(root.file(dir), example_inputs());
        args.push_back(dir);
    }
    const auto batch = run_tool({.args = args, .directory = root.path()});
    ASSERT_EQ(batch.exit_status, 0) << batch.out << batch.err;
    std::set<std::string> seen;
    for (const std::string& line : lines_of(read_file(root.file("m.jsonl")))) {
        ASSERT_TRUE(line.starts_with("{\"directory\":\"run") && line.ends_with("]}")) << line;
        seen.insert(line.substr(0, line.find(',')));
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(runs));
}

// A batch killed outright while its runs end: the manifest holds whole lines only.
TEST(BatchManifest, AKilledBatchLeavesWholeLines) {
    ScratchDir root;
    std::vector<std::string> args = {"-j", "8", "--manifest", "m.jsonl"};
    for (int k = 0; k < 400; ++k) {
        const std::string dir = "run" + std::to_string(k);
        write_tree(root.file(dir), example_inputs());
        args.push_back(dir);
    }
    const StartedTool tool = start_tool(args, root.path());
    for (int i = 0; i < 20000 && lines_of(read_file(root.file("m.jsonl"))).size() < 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(tool.pid, SIGKILL);
    EXPECT_EQ(finish_tool(tool).signal, SIGKILL);
    // The workers and their runs end with the batch; a line still on its way is given the time.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string manifest = read_file(root.file("m.jsonl"));
    ASSERT_TRUE(manifest.ends_with("]}\n"));
    std::set<std::string> seen;
    for (const std::string& line : lines_of(manifest)) {
        ASSERT_TRUE(line.starts_with("{\"directory\":\"run") && line.ends_with("]}")) << line;
        EXPECT_TRUE(seen.insert(line.substr(0, line.find(','))).second) << line;
    }
    EXPECT_GE(seen.size(), 20u);
    EXPECT_LT(seen.size(), 400u) << "the batch was killed after it had ended";
}

struct VerifyCase {
    const char* name;
    std::function<void(RecordedBatch&)> change;
    std::vector<std::string> expected;  // the verification's lines
    int status;
    friend void PrintTo(const VerifyCase& verify, std::ostream* out) { *out << verify.name; }
};

std::string replaced(std::string text, const std::string& old, const std::string& now) {
    const std::size_t at = text.find(old);
    if (at != std::string::npos) text.replace(at, old.size(), now);
    return text;
}

// The manifest's lines with one changed.
void edit_manifest(RecordedBatch& recorded, const std::string& directory,
                   const std::function<std::string(std::string)>& change) {
    std::string edited;
    for (const std::string& line : lines_of(read_file(recorded.manifest())))
        edited +=
            (line.starts_with("{\"directory\":\"" + directory + "\"") ? change(line) : line) + "\n";
    write_file(recorded.manifest(), edited);
}

std::vector<std::string> verdicts(const std::string& a, const std::string& b,
                                  const std::string& odd, const std::string& d) {
    return {"'a': " + a, "'b': " + b, "'c\xff\xfe': " + odd, "'d': " + d};
}

class Verification : public ::testing::TestWithParam<VerifyCase> {};

// A verification names what changed, and reads the recorded directories only.
TEST_P(Verification, NamesWhatChangedAndLeavesTheDirectoriesAlone) {
    RecordedBatch recorded;
    ASSERT_EQ(recorded.batch.exit_status, 2) << recorded.batch.err;
    GetParam().change(recorded);
    const auto before = tree_listing(recorded.root.path());
    const auto verified =
        run_tool({.args = {"--verify", "m.jsonl", "-j", "3"}, .directory = recorded.root.path()});
    EXPECT_EQ(tree_listing(recorded.root.path()), before);
    EXPECT_EQ(verified.exit_status, GetParam().status) << verified.err;
    std::vector<std::string> lines = lines_of(verified.out);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, GetParam().expected) << verified.err;
}

const std::string verified = "verified";

INSTANTIATE_TEST_SUITE_P(
    Cases, Verification,
    ::testing::Values(
        VerifyCase{"Unchanged", [](RecordedBatch&) {},
                   verdicts(verified, verified, verified, verified), 0},
        VerifyCase{"AnInputByteChanged",
                   [](RecordedBatch& r) { flip_byte(r.root.file("b/star.dat"), 20000); },
                   verdicts(verified, "input changed: 'star.dat'", verified, verified), 1},
        VerifyCase{"AStoredOutputByteChanged",
                   [](RecordedBatch& r) { flip_byte(r.root.file("a/star_cal.dat"), 300); },
                   verdicts("differs: 'star_cal.dat' (as stored)", verified, verified, verified),
                   1},
        VerifyCase{
            "AnInputGone",
            [](RecordedBatch& r) { unlink(r.root.file(r.odd_name + "/response.dat").c_str()); },
            verdicts(verified, verified, "missing: 'response.dat'", verified), 1},
        VerifyCase{"AnOutputGone",
                   [](RecordedBatch& r) { unlink(r.root.file("b/minimum.out").c_str()); },
                   verdicts(verified, "missing: 'minimum.out'", verified, verified), 1},
        VerifyCase{"ADirectoryGone",
                   [](RecordedBatch& r) { std::filesystem::remove_all(r.root.file("d")); },
                   verdicts(verified, verified, verified, "missing: the directory"), 1},
        VerifyCase{"ADifferentStatusRecorded",
                   [](RecordedBatch& r) {
                       edit_manifest(r, "a", [](std::string line) {
                           return replaced(line, "\"status\":0", "\"status\":3");
                       });
                   },
                   verdicts("differs: status 0, recorded 3", verified, verified, verified), 1},
        VerifyCase{"ADifferentStandardOutputRecorded",
                   [](RecordedBatch& r) {
                       edit_manifest(r, "b", [](std::string line) {
                           return replaced(line, example_stdout_sha256, empty_sha256);
                       });
                   },
                   verdicts(verified, "differs: standard output", verified, verified), 1},
        // The stored output and its record changed alike: only the new run shows the difference.
        VerifyCase{"AnOutputTheRunDoesNotMakeAgain",
                   [](RecordedBatch& r) {
                       const std::string path = r.root.file("a/star_cal.dat");
                       const auto old_digest = provenance::digest_of_file(AT_FDCWD, path);
                       flip_byte(path, 300);
                       const auto new_digest = provenance::digest_of_file(AT_FDCWD, path);
                       edit_manifest(r, "a", [&](std::string line) {
                           return replaced(line, old_digest->sha256, new_digest->sha256);
                       });
                   },
                   verdicts("differs: 'star_cal.dat' (made again)", verified, verified, verified),
                   1},
        VerifyCase{
            "ANameOutsideItsDirectory",
            [](RecordedBatch& r) {
                edit_manifest(r, "b", [](std::string line) {
                    return replaced(line, "\"response.dat\"", "\"../a/response.dat\"");
                });
            },
            verdicts(verified, "cannot verify: '../a/response.dat' lies outside the directory",
                     verified, verified),
            1}),
    [](const auto& info) { return std::string(info.param.name); });

// Blank lines are passed over and the last line needs no line feed: each line that is no
// record is named by its number among the others.
TEST(VerificationTest, ALineThatIsNoRecordIsNamedByItsNumber) {
    for (const char* manifest : {"{\"directory\":\"a\"}\nnot json\n", "\nnot json\n\n\nnor this"}) {
        ScratchDir root;
        write_file(root.file("m.jsonl"), manifest);
        const auto verified = run_tool({.args = {"--verify", "m.jsonl"}, .directory = root.path()});
        EXPECT_EQ(verified.exit_status, 1) << manifest;
        EXPECT_EQ(verified.out, "line 1: not a manifest record\nline 2: not a manifest record\n")
            << manifest;
    }
}

TEST(VerificationTest, AManifestThatCannotBeReadIsAnError) {
    ScratchDir root;
    std::filesystem::create_directory(root.file("dir.jsonl"));
    // A directory opens but cannot be read: it is no empty manifest that verifies.
    for (const auto& [name, reason] : {std::pair{"none.jsonl", "No such file or directory"},
                                       std::pair{"dir.jsonl", "Is a directory"}}) {
        const auto verified = run_tool({.args = {"--verify", name}, .directory = root.path()});
        EXPECT_EQ(verified.exit_status, 66) << name;
        EXPECT_EQ(verified.out, "") << name;
        EXPECT_EQ(verified.err, std::string("fluxcal: cannot read the manifest '") + name +
                                    "': " + reason + "\n");
    }
}

}  // namespace
}  // namespace fluxcal::testing

#endif  // FLUXCAL_PROVENANCE
