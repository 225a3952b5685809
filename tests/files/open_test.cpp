// Opening with status unknown: the path, the access mode, creation, and the refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/run_start.h"
#include "files/unit_table.h"
#include "support/child.h"
#include "support/scratch_dir.h"
#include "support/steps.h"

namespace fluxcal::testing {
namespace {

const std::string no_such_file = "No such file or directory";

TEST(OpenPath, TrailingBlanksAreDroppedLeadingBlanksKept) {
    ScratchDir dir;
    write_file(dir.file(" lead.dat"), "x\n");
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(27, 24, name_entry("trail.dat"));
            close_step(36, 24);
            open_step(38, 25, name_entry(" lead.dat"));
            close_step(46, 25);
            stop_step();
        },
        {.directory = dir.path()});
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_TRUE(file_exists(dir.file("trail.dat")));
    EXPECT_FALSE(file_exists(dir.file("lead.dat")));
    EXPECT_EQ(read_file(dir.file(" lead.dat")), "x\n");
}

TEST(OpenPath, RefusedPathsEndTheRunAtTheOpenStep) {
    ScratchDir dir;
    mkdir(dir.file("subdir").c_str(), 0755);
    const std::pair<std::string, std::string> cases[] = {
        {name_entry("missing/spec.dat"), no_such_file},
        {name_entry(""), no_such_file},
        {std::string(4096, 'a'), no_such_file},
        {"subdir", "Is a directory"},
        {"subdir/" + std::string(300, 'n'), "File name too long"},
    };
    for (const auto& [name, message] : cases) {
        const auto outcome = run_child(
            [&name = name] {
                start_run();
                open_step(56, 26, name);
            },
            {.directory = dir.path()});
        EXPECT_EQ(outcome.exit_status, 2) << name;
        EXPECT_EQ(outcome.err, report("At line 56 of file fluxcal\n", message)) << name;
    }
}

TEST(OpenPath, LongestAcceptedPathIs4095Characters) {
    ScratchDir dir;
    // Forty directories of 99 characters, then a file name that brings the path to 4095.
    std::string relative;
    for (int level = 0; level < 40; ++level) {
        relative += std::string(99, 'd') + "/";
        ASSERT_EQ(mkdir((dir.path() + "/" + relative).c_str(), 0777), 0);
    }
    const std::string at_limit = relative + std::string(4095 - relative.size(), 'f');
    const auto accepted = run_child(
        [&] {
            start_run();
            open_step(79, 27, name_entry(at_limit, 4100));
            stop_step();
        },
        {.directory = dir.path()});
    EXPECT_EQ(accepted.exit_status, 0) << accepted.err;
    // The absolute path is longer than the system takes, so look it up from the directory.
    const int base = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(faccessat(base, at_limit.c_str(), F_OK, 0), 0);
    const auto refused = run_child(
        [&] {
            start_run();
            open_step(79, 27, at_limit + "g");
        },
        {.directory = dir.path()});
    EXPECT_EQ(refused.err, report("At line 79 of file fluxcal\n", no_such_file));
    EXPECT_NE(faccessat(base, (at_limit + "g").c_str(), F_OK, 0), 0);
    close(base);
}

TEST(OpenCreate, MissingFileIsCreatedEmptyWithModeLessMask) {
    ScratchDir dir;
    for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}}) {
        const std::string name = "made" + std::to_string(mask);
        const auto outcome = run_child(
            [&] {
                start_run();
                open_step(27, 24, name_entry(name));
                close_step(36, 24);
                stop_step();
            },
            {.directory = dir.path(), .file_mode_mask = mask});
        EXPECT_EQ(outcome.exit_status, 0);
        EXPECT_EQ(file_mode(dir.file(name)), 0666 & ~mask) << name;
        EXPECT_EQ(file_size(dir.file(name)), 0);
    }
}

TEST(OpenCreate, ExistingFileKeepsItsContentUntilWritten) {
    ScratchDir dir;
    write_file(dir.file("old.dat"), "old content\n");
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(79, 27, "old.dat");
            close_step(94, 27);
            stop_step();
        },
        {.directory = dir.path()});
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(read_file(dir.file("old.dat")), "old content\n");
}

// The standard streams of a run may be redirected to the file a step names.
TEST(OpenSameFile, FileHeldByAStandardStreamIsRefused) {
    ScratchDir dir;
    write_file(dir.file("out.dat"), "");
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(79, 27, name_entry("out.dat"));
        },
        {.directory = dir.path(), .prepare = redirect(1, "out.dat", O_WRONLY)});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err,
              report("At line 79 of file fluxcal\n", "File already opened in another unit"));
}

TEST(OpenSameFile, StandardInputOnTheControlFileIsRefused) {
    ScratchDir dir;
    write_file(dir.file("fluxcal.in"), "curve.dat\n");
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(27, 24, "fluxcal.in");
        },
        {.directory = dir.path(), .prepare = redirect(0, "fluxcal.in", O_RDONLY)});
    EXPECT_EQ(outcome.err,
              report("At line 27 of file fluxcal\n", "File already opened in another unit"));
}

TEST(OpenSameFile, CharacterDeviceMayBeShared) {
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(79, 27, "/dev/null");
            write_step(81, 27, "discarded");
            close_step(94, 27);
            stop_step();
        },
        {.prepare = redirect(1, "/dev/null", O_WRONLY)});
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
}

// Root may read and write anything, so the access checks run as an unprivileged user.
TEST(OpenAccess, ReadOnlyFileRefusesTheFirstWriteStep) {
    ScratchDir dir;
    write_file(dir.file("locked.dat"), "keep me\nand me\n", 0444);
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(79, 27, name_entry("locked.dat"));
            write_step(81, 27, "new header");
        },
        {.directory = dir.path(), .as_unprivileged = true});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err,
              report("At line 81 of file fluxcal (Unit 27 \"" + name_entry("locked.dat") + "\")\n",
                     "Cannot write to file opened for READ"));
    EXPECT_EQ(read_file(dir.file("locked.dat")), "keep me\nand me\n");
}

TEST(OpenAccess, WriteOnlyFileRefusesTheFirstReadStep) {
    ScratchDir dir;
    write_file(dir.file("secret.dat"), "1 2\n", 0222);
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(38, 25, "secret.dat");
            read_all_step(39, 25);
        },
        {.directory = dir.path(), .as_unprivileged = true});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, report("At line 39 of file fluxcal (Unit 25 \"secret.dat\")\n",
                                  "Cannot read from file opened for WRITE"));
    chmod(dir.file("secret.dat").c_str(), 0644);  // so that an ordinary user may look
    EXPECT_EQ(read_file(dir.file("secret.dat")), "1 2\n");
}

TEST(OpenAccess, ReadOnlyInputIsReadAndLeftUnchanged) {
    ScratchDir dir;
    write_file(dir.file("curve.dat"), "1 2 3 4\n", 0444);
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(38, 25, "curve.dat");
            const std::string text = read_all_step(39, 25);
            write_step(40, 6, text);
            close_step(46, 25);
            stop_step();
        },
        {.directory = dir.path(), .as_unprivileged = true});
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "1 2 3 4\n\n");
    EXPECT_EQ(read_file(dir.file("curve.dat")), "1 2 3 4\n");
}

TEST(OpenAccess, FileThatMayNeitherBeReadNorWrittenIsRefused) {
    ScratchDir dir;
    write_file(dir.file("closed.dat"), "x\n", 0000);
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(38, 25, "closed.dat");
        },
        {.directory = dir.path(), .as_unprivileged = true});
    EXPECT_EQ(outcome.err, report("At line 38 of file fluxcal\n", "Permission denied"));
}

// A missing file is judged by its directory: one that may only be read gives a read-only open,
// whose creation the system then refuses.
TEST(OpenAccess, MissingFileInReadOnlyDirectoryIsRefused) {
    ScratchDir dir;
    mkdir(dir.file("shelf").c_str(), 0555);
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(79, 27, "shelf/out.dat");
        },
        {.directory = dir.path(), .as_unprivileged = true});
    EXPECT_EQ(outcome.err, report("At line 79 of file fluxcal\n", "Permission denied"));
    EXPECT_FALSE(file_exists(dir.file("shelf/out.dat")));
}

TEST(OpenDescriptor, FilesNeverTakeAStandardDescriptor) {
    ScratchDir dir;
    const auto outcome = run_child(
        [] {
            start_run();
            open_step(79, 27, "a.dat");
            open_step(95, 1, "b.dat");
            const int a = find_unit(27)->channel.descriptor;
            const int b = find_unit(1)->channel.descriptor;
            // Both standard descriptors stay closed: the files were moved above them.
            const bool low_closed = fcntl(0, F_GETFD) < 0 && fcntl(1, F_GETFD) < 0;
            _exit(a > 2 && b > 2 && low_closed ? 0 : 50);
        },
        {.directory = dir.path(), .prepare = [] {
             close(0);
             close(1);
         }});
    EXPECT_EQ(outcome.exit_status, 0);
}

}  // namespace
}  // namespace fluxcal::testing
