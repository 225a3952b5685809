// SPDX-License-Identifier: BSD-3-Clause
// Opening with status unknown: the path, the access mode, creation, and the refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "files/run_error.h"
#include "files/run_place.h"
#include "files/run_start.h"
#include "files/step_connection.h"
#include "files/unit_operations.h"
#include "files/unit_table.h"
#include "support/child.h"
#include "support/scratch_dir.h"
#include "support/steps.h"

namespace fluxcal::testing {
namespace {

// One text serves several causes below: a missing directory, an all-blank name, a name cut to
// nothing by a NUL, and a path over the length limit.
const std::string no_such_file = "No such file or directory";

TEST(OpenPath, TrailingBlanksAreDroppedLeadingBlanksKept) {
    ScratchDir dir;
    // The file exists beforehand with known content, so finding that content afterwards, and no
    // lead.dat, shows that the blank-led name reached this file.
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

// Trailing blanks go first; the system then sees the name up to its first NUL, so a blank
// before the NUL stays in the path.
TEST(OpenPath, NulCutComesAfterTheTrailingBlanks) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL and what follows it in the string. For the first row, the padding
    // goes first and leaves "a ", NUL, "x"; the cut at the NUL then leaves "a ". In the third row
    // the blank after the NUL is dropped, but the one before it is shielded by the NUL and stays.
    const std::pair<std::string, std::string> cases[] = {
        {name_entry("a \0x"s), "a "},
        {name_entry("b\0 "s), "b"},
        {name_entry("c \0 "s), "c "},
        {"\0d"s, ""},  // nothing before the NUL: the open is refused
    };
    for (const auto& [name, path] : cases) {
        ScratchDir dir;
        const auto outcome = run_child(
            [&name = name] {
                start_run();
                open_step(79, 27, name);
                stop_step();
            },
            {.directory = dir.path()});
        // An empty path marks the refused row. Its run ends at the open, so there is no file to
        // look for.
        if (path.empty()) {
            EXPECT_EQ(outcome.err, report("At line 79 of file fluxcal\n", no_such_file));
            continue;
        }
        EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
        EXPECT_TRUE(file_exists(dir.file(path))) << "'" << path << "'";
        // For "b" find returns npos and substr gives the whole path back, so the check below is
        // skipped. For "a " it gives "a", a file that would exist only if blanks were trimmed
        // again after the cut.
        const std::string without_blank = path.substr(0, path.find(' '));
        if (without_blank != path) {
            EXPECT_FALSE(file_exists(dir.file(without_blank))) << path;
        }
    }
}

TEST(OpenPath, RefusedPathsEndTheRunAtTheOpenStep) {
    ScratchDir dir;
    // The directory serves two rows: opened itself it is refused as a directory, and it also holds
    // the name of 300 characters, more than the 255 a Linux file system usually takes in one
    // component.
    mkdir(dir.file("subdir").c_str(), 0755);
    // The two overlong rows differ on purpose. A whole path of 4096 characters is reported as a
    // missing file, while a short path with one overlong component gets the system's own message.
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
        // The line names no unit, because an open that is refused has not connected unit 26.
        EXPECT_EQ(outcome.err, report("At line 56 of file fluxcal\n", message)) << name;
    }
}

TEST(OpenPath, LongestAcceptedPathIs4095Characters) {
    ScratchDir dir;
    // Forty directories of 99 characters, then a file name that brings the path to 4095.
    std::string relative;
    // Each pass adds 99 characters and a slash, so the loop ends at 4000 characters and the file
    // name takes the remaining 95. Splitting the path this way keeps each component well under the
    // limit for a single name.
    for (int level = 0; level < 40; ++level) {
        relative += std::string(99, 'd') + "/";
        ASSERT_EQ(mkdir((dir.path() + "/" + relative).c_str(), 0777), 0);
    }
    const std::string at_limit = relative + std::string(4095 - relative.size(), 'f');
    const auto accepted = run_child(
        [&] {
            start_run();
            // The entry is 4100 wide, so five blanks follow the path. The limit must therefore be
            // applied after the trailing blanks are dropped, or this open would be refused.
            open_step(79, 27, name_entry(at_limit, 4100));
            stop_step();
        },
        {.directory = dir.path()});
    EXPECT_EQ(accepted.exit_status, 0) << accepted.err;
    // The absolute path is longer than the system takes, so look it up from the directory.
    const int base = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    // Looking up from the open directory passes the system just the 4095 characters and the
    // closing NUL, which fill its limit of 4096 bytes exactly.
    EXPECT_EQ(faccessat(base, at_limit.c_str(), F_OK, 0), 0);
    const auto refused = run_child(
        [&] {
            start_run();
            // One more character makes 4096. No padding is added, so the length alone causes the
            // refusal.
            open_step(79, 27, at_limit + "g");
        },
        {.directory = dir.path()});
    EXPECT_EQ(refused.err, report("At line 79 of file fluxcal\n", no_such_file));
    EXPECT_NE(faccessat(base, (at_limit + "g").c_str(), F_OK, 0), 0);
    close(base);
}

TEST(OpenCreate, MissingFileIsCreatedEmptyWithModeLessMask) {
    ScratchDir dir;
    // The expected modes are 0644 for mask 022, 0640 for 027 and 0666 for 0. The last shows that
    // the open itself asks for read and write for all and leaves the rest to the mask.
    for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}}) {
        // to_string writes the mask in decimal, so the names are made18, made23 and made0. They
        // must differ, since an existing file would keep its old mode.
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
            // No write step comes between open and close. Neither of the two may cut the file;
            // that is left to the first record written.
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
    // The file must exist before the child starts, because the redirection's flags do not include
    // O_CREAT.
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
    // Both sides would only read the file here, and the open is still refused: sharing a regular
    // file is enough, whether or not anything is written.
    EXPECT_EQ(outcome.err,
              report("At line 27 of file fluxcal\n", "File already opened in another unit"));
}

TEST(OpenSameFile, CharacterDeviceMayBeShared) {
    const auto outcome = run_child(
        [] {
            start_run();
            // Standard output is on the same device, which would be refused for a regular file.
            // The write and close steps then show that the shared connection is usable.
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
    // The refusal has to come before the write step touches the file; otherwise the old records
    // could be cut off.
    EXPECT_EQ(read_file(dir.file("locked.dat")), "keep me\nand me\n");
}

TEST(OpenAccess, WriteOnlyFileRefusesTheFirstReadStep) {
    ScratchDir dir;
    write_file(dir.file("secret.dat"), "1 2\n", 0222);
    const auto outcome = run_child(
        [] {
            start_run();
            // The open falls back to writing only, so it passes, and the read step is the first to
            // fail. The name is given without padding and is quoted that way in the report.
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
    // The text read already ends in a newline and the write step adds one of its own, hence the
    // empty second line.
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
    // With neither reading nor writing allowed there is no mode left to fall back to, so the open
    // step itself fails and no unit is named.
    EXPECT_EQ(outcome.err, report("At line 38 of file fluxcal\n", "Permission denied"));
}

// A missing file is judged by its directory: one that may only be read gives a read-only open,
// whose creation the system then refuses.
TEST(OpenAccess, MissingFileInReadOnlyDirectoryIsRefused) {
    ScratchDir dir;
    // Mode 0555 lets the user search the directory but not add a file to it.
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

// With a standard stream closed the system hands its descriptor to the next open; the file is
// moved above it, so that with standard error closed a report cannot land in the file.
TEST(OpenDescriptor, FilesNeverTakeAStandardDescriptor) {
    // Keep each set in ascending order and not empty: the check after the run looks at the last
    // element to learn whether standard error was closed.
    const std::vector<int> closed_sets[] = {{0, 1}, {2}, {0, 1, 2}};
    for (const std::vector<int>& closed : closed_sets) {
        ScratchDir dir;
        const auto outcome = run_child(
            [&closed] {
                start_run();
                open_step(27, 24, "fluxcal.in");
                open_step(95, 1, "b.dat");
                const int a = find_unit(24)->channel.descriptor;
                const int b = find_unit(1)->channel.descriptor;
                bool low_closed = true;
                // F_GETFD fails on a closed descriptor, so this shows that the two opens left the
                // low numbers free as well as taking higher ones themselves.
                for (int descriptor : closed)
                    low_closed = low_closed && fcntl(descriptor, F_GETFD) < 0;
                // Status 50 sets a failed check apart from the 2 that the raised error gives.
                if (a <= 2 || b <= 2 || !low_closed) _exit(50);
                // The read of an empty control file fails; its report goes to descriptor 2.
                set_step_locus("fluxcal", 29);
                // This ties unit 24 to the step in progress, which is what puts the unit and its
                // name in the report. The error itself is raised by the next line.
                connection_for_step(24, StepDirection::read);
                raise_run_error(ErrorKind::end_of_file);
            },
            {.directory = dir.path(), .prepare = [&closed] {
                 for (int descriptor : closed)
                     close(descriptor);
             }});
        const bool error_closed = closed.back() == 2;
        EXPECT_EQ(outcome.exit_status, 2) << closed.size();
        // With descriptor 2 closed the report has nowhere to go, yet the run still ends with 2.
        EXPECT_EQ(outcome.err, error_closed ? ""
                                            : report("At line 29 of file fluxcal (Unit 24 "
                                                     "\"fluxcal.in\")\n",
                                                     "End of file"));
        // Both files must stay empty. Report text in either would mean that the file had been
        // given descriptor 2.
        EXPECT_EQ(read_file(dir.file("fluxcal.in")), "") << closed.size();
        EXPECT_EQ(read_file(dir.file("b.dat")), "") << closed.size();
    }
}

// A confined or library open guards itself with O_NONBLOCK, which it takes off again once the
// file is known for what it is: its transfers wait as any file's do, with the access asked for.
TEST(OpenDescriptor, TheGuardsOpenLeavesOnlyTheAccessMode) {
    for (const OpenPolicy policy : {OpenPolicy::bare, OpenPolicy::library, OpenPolicy::confined}) {
        for (const FileRole role : {FileRole::input, FileRole::output}) {
            ScratchDir dir;
            write_file(dir.file("in.dat"), "1 2\n");
            const int directory = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(directory, 0);
            RunPlaceScope scope({.directory = directory, .policy = policy});
            open_unit(24, "in.dat", MissingFile::create, role);
            const int flags = fcntl(find_unit(24)->channel.descriptor, F_GETFL);
            close_unit(24);
            close(directory);
            EXPECT_EQ(flags & O_NONBLOCK, 0) << static_cast<int>(policy);
            EXPECT_EQ(flags & O_ACCMODE, O_RDWR) << static_cast<int>(policy);
        }
    }
}

// The table holds eight connections at once (three are the standard streams); one more open
// is refused as the system refuses one past its descriptor limit, and a closed unit's slot
// serves again.
TEST(OpenTable, OneConnectionPastTheSlotsIsRefused) {
    ScratchDir dir;
    const auto outcome = run_child(
        [] {
            start_run();
            // Five units and the three standard streams fill the eight slots.
            for (UnitNumber unit : {1, 2, 3, 4, 7})  // not 0, 5 or 6: the standard streams
                open_step(79, unit, "f" + std::to_string(unit));
            open_step(79, 3, "again");  // reopening a connected unit needs no further slot
            // Closing unit 4 frees one slot and unit 40 takes it, so the table is full again when
            // unit 41 is opened.
            close_step(94, 4);
            open_step(79, 40, "f40");
            if (find_unit(4) != nullptr || find_unit(40) == nullptr) _exit(50);
            open_step(80, 41, "f41");
        },
        {.directory = dir.path()});
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_EQ(outcome.err, report("At line 80 of file fluxcal\n", "Too many open files"));
    // A free slot has to be found before the file is created, or a refused open would leave an
    // empty f41 behind.
    EXPECT_FALSE(file_exists(dir.file("f41")));
}

}  // namespace
}  // namespace fluxcal::testing
