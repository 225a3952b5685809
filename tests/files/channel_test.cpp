// SPDX-License-Identifier: BSD-3-Clause
// When output reaches its file, what the first record cuts off, and reading after a rewind.
// These steps all succeed, so they run in the test process on units no other test uses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "files/record_io.h"
#include "files/step_connection.h"
#include "files/unit_operations.h"
#include "files/unit_table.h"
#include "support/scratch_dir.h"
#include "support/steps.h"

namespace fluxcal::testing {
namespace {

constexpr UnitNumber unit = 27;

class ChannelTest : public ::testing::Test {
  protected:
    void TearDown() override { close_unit(unit); }
    std::string path(const std::string& name) const { return dir_.file(name); }
    ScratchDir dir_;
};

TEST_F(ChannelTest, RecordsStayBufferedUntilTheNextPieceDoesNotFit) {
    const std::string file = path("out.dat");
    open_unit(unit, file);
    write_step(81, unit, "a");  // the first record is written out by its cut
    EXPECT_EQ(file_size(file), 2);
    // Each further record is 99 characters and a line feed. After 163 of them the window holds
    // 2 + 16300 bytes; the 164th record's 99 characters no longer fit into 16384.
    const std::string record(99, 'x');
    for (int i = 0; i < 163; ++i)
        write_step(91, unit, record);
    EXPECT_EQ(file_size(file), 2);
    write_step(91, unit, record);
    EXPECT_EQ(file_size(file), 2 + 163 * 100);
    close_unit(unit);
    EXPECT_EQ(file_size(file), 2 + 164 * 100);
}

// After 2 + 163 * 100 bytes a line of 81 characters and its line feed fill the 16384-byte
// window exactly: still held, until the next piece needs a write-out.
TEST_F(ChannelTest, LineThatExactlyFillsTheWindowStaysBuffered) {
    const std::string file = path("out.dat");
    open_unit(unit, file);
    write_step(81, unit, "a");
    for (int i = 0; i < 163; ++i)
        write_step(91, unit, std::string(99, 'x'));
    write_step(91, unit, std::string(81, 'y'));
    EXPECT_EQ(file_size(file), 2);
    write_step(91, unit, "z");
    EXPECT_EQ(file_size(file), default_buffer_size);
    close_unit(unit);
    EXPECT_EQ(file_size(file), default_buffer_size + 2);
}

TEST_F(ChannelTest, PieceLargerThanTheBufferGoesOutAtOnce) {
    const std::string file = path("out.dat");
    open_unit(unit, file);
    write_step(81, unit, "a");
    const std::string big(20000, 'b');
    write_step(91, unit, big);
    EXPECT_EQ(file_size(file), 2 + 20000);  // its line feed is a piece of its own, still held
    write_step(91, unit, "c");
    close_unit(unit);
    EXPECT_EQ(read_file(file), "a\n" + big + "\nc\n");
}

TEST_F(ChannelTest, FirstRecordCutsOffTheOlderLongerContent) {
    const std::string file = path("out.dat");
    write_file(file, std::string(1000, 'o'));
    open_unit(unit, name_entry(file, 100));
    EXPECT_EQ(file_size(file), 1000);
    write_step(81, unit, "new header");
    EXPECT_EQ(read_file(file), "new header\n");
    write_step(91, unit, " 400. 1.5");
    close_unit(unit);
    EXPECT_EQ(read_file(file), "new header\n 400. 1.5\n");
}

// The bytes up to and with the first line feed, as a read step of one record takes them.
std::string read_first_record(UnitNumber unit) {
    Connection& connection = *find_unit(unit);
    std::string text;
    for (std::string_view bytes = read_bytes(connection); !bytes.empty();
         bytes = read_bytes(connection)) {
        const std::size_t end = bytes.find('\n');
        const std::size_t taken = end == std::string_view::npos ? bytes.size() : end + 1;
        text.append(bytes.substr(0, taken));
        take_bytes(connection, taken);
        if (end != std::string_view::npos) break;
    }
    return text;
}

// Rewound after the whole file or after its first record only. A first record longer than the
// window leaves a later window in the buffer at the rewind, which must not be taken for the
// file's start.
TEST_F(ChannelTest, RewindReadsTheFirstRecordAgain) {
    const std::string first_long = "400 " + std::string(20000, '1') + " 2.5 1\n";
    const std::string contents[] = {"1 2 3 4\n400 0.5\n", first_long + "405 -6.4\n410 -6.5\n"};
    for (const std::string& content : contents) {
        for (bool whole_file : {true, false}) {
            const std::string file = path("curve.dat");
            write_file(file, content);
            open_unit(unit, file);
            const std::string first = content.substr(0, content.find('\n') + 1);
            EXPECT_EQ(whole_file ? read_all_step(39, unit) : read_first_record(unit),
                      whole_file ? content : first);
            rewind_step(41, unit);
            EXPECT_EQ(find_unit(unit)->end_of_file, EndOfFile::not_at_end);
            EXPECT_EQ(read_first_record(unit), first) << content.size() << whole_file;
            EXPECT_EQ(read_all_step(43, unit), content.substr(first.size()));
            close_unit(unit);
        }
    }
}

TEST_F(ChannelTest, RewindOfAnEmptyFileLeavesItAtEnd) {
    open_unit(unit, path("empty.dat"));
    rewind_step(41, unit);
    EXPECT_EQ(find_unit(unit)->end_of_file, EndOfFile::at_end);
}

TEST_F(ChannelTest, RewindWritesPendingOutputFirst) {
    const std::string file = path("out.dat");
    open_unit(unit, file);
    write_step(81, unit, "one");
    write_step(91, unit, "two");
    EXPECT_EQ(read_file(file), "one\n");
    rewind_step(41, unit);
    EXPECT_EQ(read_file(file), "one\ntwo\n");
    EXPECT_EQ(read_all_step(43, unit), "one\ntwo\n");
}

TEST_F(ChannelTest, RecordAfterRewindCutsTheFileAgain) {
    const std::string file = path("curve.dat");
    write_file(file, "aaa\nbbb\nccc\n");
    open_unit(unit, file);
    read_all_step(39, unit);
    rewind_step(41, unit);
    Connection& connection = *find_unit(unit);
    put_record(connection, "x");
    EXPECT_EQ(read_file(file), "x\n");
}

// The unit is looked up before its close too, so that a lookup remembered from then cannot
// outlive the connection.
TEST_F(ChannelTest, ClosingTwiceAndRewindingAnUnconnectedUnitDoNothing) {
    open_unit(unit, path("a.dat"));
    const std::size_t connected = connected_unit_count();
    ASSERT_NE(find_unit(unit), nullptr);
    EXPECT_EQ(find_unit(unit)->unit, unit);
    close_unit(unit);
    EXPECT_EQ(find_unit(unit), nullptr);
    close_unit(unit);
    rewind_unit(unit);
    EXPECT_EQ(find_unit(unit), nullptr);
    EXPECT_EQ(connected_unit_count(), connected - 1);
}

TEST_F(ChannelTest, UnitCanBeOpenedAgainAfterItWasClosed) {
    open_unit(unit, path("a.dat"));
    write_step(81, unit, "first file");
    close_unit(unit);
    open_unit(unit, path("b.dat"));
    write_step(81, unit, "second file");
    close_unit(unit);
    EXPECT_EQ(read_file(path("a.dat")), "first file\n");
    EXPECT_EQ(read_file(path("b.dat")), "second file\n");
}

TEST_F(ChannelTest, OpeningAConnectedUnitClosesItsOldFileFirst) {
    open_unit(unit, path("a.dat"));
    write_step(81, unit, "header");
    write_step(91, unit, "held in the buffer");
    open_unit(unit, path("b.dat"));
    EXPECT_EQ(read_file(path("a.dat")), "header\nheld in the buffer\n");
    EXPECT_EQ(find_unit(unit)->name, path("b.dat"));
}

bool readable_within(int descriptor, int milliseconds) {
    pollfd waiting{descriptor, POLLIN, 0};
    return poll(&waiting, 1, milliseconds) == 1;
}

std::string read_available(int descriptor) {
    std::string text;
    char chunk[256];
    while (readable_within(descriptor, 100)) {
        const ssize_t count = read(descriptor, chunk, sizeof chunk);
        if (count <= 0) break;
        text.append(chunk, static_cast<std::size_t>(count));
    }
    return text;
}

// A terminal gets every piece at once; its cut fails and is no fault.
TEST_F(ChannelTest, TerminalSeesEachRecordAtTheEndOfItsStep) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    open_unit(unit, terminal);
    ASSERT_TRUE(find_unit(unit)->channel.unbuffered);
    write_step(40, unit, "first");
    // The terminal's line discipline turns each line feed into a carriage return and line feed.
    EXPECT_EQ(read_available(master), "first\r\n");
    write_step(40, unit, "second");
    EXPECT_EQ(read_available(master), "second\r\n");
    close_unit(unit);
    close(master);
}

// A pipe cannot be truncated either: its cut fails silently and the records still arrive.
TEST_F(ChannelTest, PipeTakesRecordsThoughItCannotBeCut) {
    const std::string fifo = path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    open_unit(unit, fifo);
    write_step(81, unit, "header");
    write_step(91, unit, "data");
    EXPECT_EQ(read_available(reader), "header\n");
    close_unit(unit);
    EXPECT_EQ(read_available(reader), "data\n");
    close(reader);
}

std::size_t open_descriptors() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// A named pipe read as an input: the unit's read-write end gives way to a read-only one at the
// first read, and nothing the producer wrote is lost. Afterwards the process holds exactly the
// descriptors it held before the open: the spare ends are closed.
TEST_F(ChannelTest, NamedPipeReadLeavesNoSpareDescriptor) {
    const std::string fifo = path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    const int producer = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(producer, 0);
    const std::size_t before = open_descriptors();
    open_unit(unit, fifo);
    ASSERT_EQ(write(producer, "1.5\n", 4), 4);
    close(producer);
    EXPECT_EQ(read_all_step(31, unit), "1.5\n");
    close_unit(unit);
    EXPECT_EQ(open_descriptors(), before - 1);  // the producer's end, closed above
}

}  // namespace
}  // namespace fluxcal::testing
