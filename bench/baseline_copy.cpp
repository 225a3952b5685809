// The baseline of the whole-run benchmark: reads the same three input files as a run and
// writes as many bytes as the run writes to the same three outputs, doing nothing else.
// Usage: baseline_copy CALIBRATED_BYTES EXTREMA_BYTES TERMINAL_BYTES FIRST_LINE_BYTES
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

void read_whole(const char* path) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) std::exit(2);
    char buffer[16384];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
}

void write_bytes(int fd, long count) {
    const std::string chunk(16384, 'x');
    while (count > 0) {
        const long piece = count < 16384 ? count : 16384;
        if (write(fd, chunk.data(), static_cast<std::size_t>(piece)) != piece) std::exit(2);
        count -= piece;
    }
}

// Written over from its start and cut after its first line, as the tool cuts an existing file
// after its first record.
void write_file(const char* path, long count, long first_line) {
    const int fd = open(path, O_WRONLY | O_CREAT, 0666);
    if (fd < 0) std::exit(2);
    write_bytes(fd, first_line);
    if (ftruncate(fd, first_line) != 0) std::exit(2);
    write_bytes(fd, count - first_line);
    close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    read_whole("fluxcal.in");
    read_whole("curve.dat");
    read_whole("spec.dat");
    write_file("out.dat", std::atol(argv[1]), std::atol(argv[4]));
    write_file("minimum.out", std::atol(argv[2]), std::atol(argv[2]));
    write_bytes(1, std::atol(argv[3]));
    return 0;
}
