// SPDX-License-Identifier: BSD-3-Clause
// A note is a header line "TAG NUMBER LENGTH\n" and LENGTH bytes:
//   I size length: "<sha256> <name>", a file read only, digested at its close;
//   R 0 length: a file read only, closed by a report (not digested: the run ends there);
//   W 0 length: a file the run wrote;
//   S 0 length: bytes written on standard output;
//   F statement 0: the report's step.
// Inside a report the notes are made without allocating, as a signal's report may make them.
#include "provenance/run_record.h"

#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "files/run_watch.h"
#include "files/write_pieces.h"
#include "provenance/sha256.h"

namespace fluxcal::provenance {

namespace {

int record_descriptor = -1;

// The name as the run opened it: without trailing blanks, up to a NUL. Allocates nothing.
std::string_view opened_name(const Connection& connection) {
    std::string_view name = connection.name;
    const std::size_t last = name.find_last_not_of(' ');
    name = last == std::string_view::npos ? std::string_view{} : name.substr(0, last + 1);
    return name.substr(0, name.find('\0'));
}

// The decimal digits of a number that is not negative, in front of `end`; returns their start.
char* digits_before(char* end, std::uint64_t number) {
    do {
        *--end = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    return end;
}

// Writes one note whole (repeating after a partial write); a note that cannot be written is
// lost, and the record then says less, never something else.
void write_note(char tag, std::int64_t number, std::string_view first, std::string_view second) {
    if (record_descriptor < 0) return;
    // "T N L\n", written backwards from the end of the buffer.
    char buffer[64];
    char* at = buffer + sizeof buffer;
    *--at = '\n';
    at = digits_before(at, first.size() + second.size());
    *--at = ' ';
    at = digits_before(at, static_cast<std::uint64_t>(number < 0 ? 0 : number));
    *--at = ' ';
    *--at = tag;
    char* header = at;
    const auto header_size = static_cast<std::size_t>(buffer + sizeof buffer - at);
    iovec pieces[3] = {{header, header_size},
                       {const_cast<char*>(first.data()), first.size()},
                       {const_cast<char*>(second.data()), second.size()}};
    write_pieces(record_descriptor, pieces, 3);
}

void note_closing(const Connection& connection, bool wrote) {
    if (connection.name.empty()) return;  // a standard stream
    const std::string_view name = opened_name(connection);
    if (wrote) return write_note('W', 0, name, {});
    // Digested now, while the run still holds the bytes it read: a later step of the same run
    // may write over the file.
    const auto digest = digest_of_descriptor(connection.channel.descriptor);
    if (!digest) return write_note('R', 0, name, {});
    write_note('I', digest->size, digest->sha256 + " ", name);
}

void note_closing_in_report(const Connection& connection, bool wrote) {
    if (connection.name.empty()) return;
    write_note(wrote ? 'W' : 'R', 0, opened_name(connection), {});
}

void note_standard_output(const char* bytes, std::size_t count) {
    write_note('S', 0, std::string_view(bytes, count), {});
}

void note_report(int statement) {
    write_note('F', statement, {}, {});
}

constexpr RunWatch record_watch{note_closing, note_closing_in_report, note_standard_output,
                                note_report};

std::optional<std::string> whole_file(int descriptor) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count =
            pread(descriptor, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

struct Note {
    char tag = 0;
    std::int64_t number = 0;
    std::string_view bytes;
};

// The note at the text's start, which it then leaves out; empty at the end or a torn note.
std::optional<Note> take_note(std::string_view& text) {
    const std::size_t end = text.find('\n');
    if (text.size() < 2 || end == std::string_view::npos || text[1] != ' ') return std::nullopt;
    Note note{text[0], 0, {}};
    const char* at = text.data() + 2;
    const char* line_end = text.data() + end;
    auto [after_number, error] = std::from_chars(at, line_end, note.number);
    std::size_t length = 0;
    if (error != std::errc{} || after_number == line_end || *after_number != ' ')
        return std::nullopt;
    auto [after_length, length_error] = std::from_chars(after_number + 1, line_end, length);
    if (length_error != std::errc{} || after_length != line_end) return std::nullopt;
    if (text.size() - end - 1 < length) return std::nullopt;
    note.bytes = text.substr(end + 1, length);
    text.remove_prefix(end + 1 + length);
    return note;
}

void add_note(RunRecord& record, const Note& note) {
    switch (note.tag) {
        case 'I':
            if (note.bytes.size() <= sha256_hex_length) return;
            record.files.push_back({std::string(note.bytes.substr(sha256_hex_length + 1)), false,
                                    true, note.number,
                                    std::string(note.bytes.substr(0, sha256_hex_length))});
            return;
        case 'R':
        case 'W':
            record.files.push_back({std::string(note.bytes), note.tag == 'W', false, 0, {}});
            return;
        case 'S':
            record.standard_output.append(note.bytes);
            return;
        case 'F':
            if (record.statement == 0) record.statement = static_cast<int>(note.number);
            return;
        default:
            return;
    }
}

}  // namespace

int make_record_file() {
    return memfd_create("fluxcal-run-record", MFD_CLOEXEC);
}

void keep_record_in(int descriptor) {
    record_descriptor = descriptor;
    watch_run(&record_watch);
}

std::optional<RunRecord> read_record(int descriptor) {
    const auto bytes = whole_file(descriptor);
    if (!bytes) return std::nullopt;
    RunRecord record;
    std::string_view text = *bytes;
    while (const auto note = take_note(text))
        add_note(record, *note);
    return record;
}

}  // namespace fluxcal::provenance
