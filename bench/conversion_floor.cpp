// SPDX-License-Identifier: BSD-3-Clause
// The I/O floor with the conversions of a run added and nothing else: the same reads, writes and
// cuts as io_floor, and in between every real of the curve and the spectrum read by fast_float
// and as many reals written by Dragonbox as the run writes. It checks nothing and keeps no record
// state, so a run that converts at the references' speed can cost no less than this.
// Usage: conversion_floor CALIBRATED_BYTES HEADER_BYTES EXTREMA_BYTES TERMINAL_BYTES DATA_LINES
// (the input names are those of the benchmark's control file).
#include <dragonbox/dragonbox_to_chars.h>
#include <fast_float/fast_float.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr long buffer_size = 16384;

// Bytes of a file or of an output, neither filled nor copied but where a realloc moves them.
struct Bytes {
    char* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
    void reserve(std::size_t wanted) {
        if (wanted <= capacity) return;
        capacity = wanted > 2 * capacity ? wanted : 2 * capacity;
        data = static_cast<char*>(std::realloc(data, capacity));
        if (data == nullptr) std::exit(2);
    }
};

// Read as io_floor reads, 16384 bytes at a time, each piece kept in place for the conversions.
Bytes read_whole(const char* path) {
    Bytes bytes;
    const int fd = open(path, O_RDONLY);
    if (fd < 0) std::exit(2);
    for (;;) {
        bytes.reserve(bytes.size + buffer_size);
        const ssize_t count = read(fd, bytes.data + bytes.size, buffer_size);
        if (count <= 0) break;
        bytes.size += static_cast<std::size_t>(count);
    }
    close(fd);
    return bytes;
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The first two reals of every line after the first skip lines, in the file's order.
std::vector<float> reals_of_lines(const Bytes& text, int skip) {
    std::vector<float> reals;
    reals.reserve(text.size / 2);  // a line's two reals and their separators are 4 bytes or more
    const char* p = text.data;
    const char* const end = p + text.size;
    for (int line = 0; p < end; ++line) {
        const void* const feed = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const char* const line_end = feed != nullptr ? static_cast<const char*>(feed) : end;
        for (int i = 0; i < 2 && line >= skip; ++i) {
            while (p < line_end && blank(*p))
                ++p;
            float value = 0;
            p = fast_float::from_chars(p, line_end, value).ptr;
            reals.push_back(value);
        }
        p = feed != nullptr ? line_end + 1 : end;
    }
    return reals;
}

void write_bytes(int fd, const char* bytes, long count) {
    while (count > 0) {
        const long piece = count < buffer_size ? count : buffer_size;
        if (write(fd, bytes, static_cast<std::size_t>(piece)) != piece) std::exit(2);
        bytes += piece;
        count -= piece;
    }
}

void write_file(const char* path, const char* bytes, long count, long first_line) {
    const int fd = open(path, O_WRONLY | O_CREAT, 0666);
    if (fd < 0) std::exit(2);
    write_bytes(fd, bytes, first_line);
    if (ftruncate(fd, first_line) != 0) std::exit(2);
    write_bytes(fd, bytes + first_line, count - first_line);
    if (ftruncate(fd, count) != 0) std::exit(2);
    close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    const long calibrated = std::atol(argv[1]);
    const long data_lines = std::atol(argv[5]);
    read_whole("fluxcal.in");
    const std::vector<float> curve = reals_of_lines(read_whole("curve.dat"), 0);
    const std::vector<float> spectrum = reals_of_lines(read_whole("spectrum.dat"), 1);
    // Each data line: a wavelength as read and a value with a full set of digits, as the
    // calibrated values have. Dragonbox's text may be longer or shorter than the tool's; the
    // writes below take the floor's byte counts from it either way.
    constexpr long longest_line = 32;  // " " real " " real "\n", each real at most 14 bytes
    Bytes out;
    out.reserve(static_cast<std::size_t>(calibrated + longest_line * data_lines));
    char* p = out.data;
    const float factor = curve.empty() ? 1.0f : curve[1];
    for (long i = 0; i < data_lines && 2 * i + 1 < static_cast<long>(spectrum.size()); ++i) {
        *p++ = ' ';
        p = jkj::dragonbox::to_chars_n(spectrum[2 * i], p);
        *p++ = ' ';
        p = jkj::dragonbox::to_chars_n(spectrum[2 * i + 1] * factor, p);
        *p++ = '\n';
    }
    if (p < out.data + calibrated)
        std::memset(p, 'x', static_cast<std::size_t>(out.data + calibrated - p));
    write_file("out.dat", out.data, calibrated, std::atol(argv[2]));
    write_file("minimum.out", out.data, std::atol(argv[3]), std::atol(argv[3]));
    write_bytes(1, out.data, std::atol(argv[4]));
    return 0;
}
