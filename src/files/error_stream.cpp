#include "files/error_stream.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace fluxcal {

void write_error_piece(std::initializer_list<std::string_view> parts) {
    constexpr int max_parts = 12;
    iovec vectors[max_parts];
    int count = 0;
    for (std::string_view part : parts) {
        if (count == max_parts) break;
        if (part.empty()) continue;
        vectors[count++] = {const_cast<char*>(part.data()), part.size()};
    }
    iovec* next = vectors;
    while (count > 0) {
        ssize_t written = writev(STDERR_FILENO, next, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        // A partial write goes on from the first byte the stream did not take.
        while (count > 0 && static_cast<std::size_t>(written) >= next->iov_len) {
            written -= static_cast<ssize_t>(next->iov_len);
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + written;
            next->iov_len -= static_cast<std::size_t>(written);
        }
    }
}

NumberText decimal_text(std::int64_t value) {
    NumberText text{};
    // The magnitude as unsigned, so that the most negative value needs no negation overflow.
    std::uint64_t magnitude =
        value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    char reversed[24];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) text.digits[text.length++] = '-';
    while (count > 0)
        text.digits[text.length++] = reversed[--count];
    return text;
}

NumberText upper_hex_text(std::uint32_t value) {
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    NumberText text{};
    char reversed[8];
    int count = 0;
    do {
        reversed[count++] = hex_digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (count > 0)
        text.digits[text.length++] = reversed[--count];
    return text;
}

}  // namespace fluxcal
