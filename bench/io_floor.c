// SPDX-License-Identifier: BSD-3-Clause
/* The I/O floor of a whole run: a static C program that reads the three input files of a run
 * as the tool does (16384 bytes at a time) and writes as many bytes as the run writes over the
 * old outputs in place, without O_TRUNC, cutting each after its first line and at its end. It
 * computes nothing, so a run can cost no less than this.
 * Usage: io_floor CALIBRATED_BYTES HEADER_BYTES EXTREMA_BYTES TERMINAL_BYTES
 * (the input names are those of the benchmark's control file). */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { buffer_size = 16384 };

static char buffer[buffer_size];

static void read_whole(const char* path) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) exit(2);
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
}

static void write_bytes(int fd, long count) {
    while (count > 0) {
        const long piece = count < buffer_size ? count : buffer_size;
        if (write(fd, buffer, (size_t)piece) != piece) exit(2);
        count -= piece;
    }
}

static void write_file(const char* path, long count, long first_line) {
    const int fd = open(path, O_WRONLY | O_CREAT, 0666);
    if (fd < 0) exit(2);
    write_bytes(fd, first_line);
    if (ftruncate(fd, first_line) != 0) exit(2);
    write_bytes(fd, count - first_line);
    if (ftruncate(fd, count) != 0) exit(2);
    close(fd);
}

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    read_whole("fluxcal.in");
    read_whole("curve.dat");
    read_whole("spectrum.dat");
    memset(buffer, 'x', sizeof buffer);
    write_file("out.dat", atol(argv[1]), atol(argv[2]));
    write_file("minimum.out", atol(argv[3]), atol(argv[3]));
    write_bytes(1, atol(argv[4]));
    return 0;
}
