// SPDX-License-Identifier: BSD-3-Clause
// The batch's decoding of its workers' messages: arbitrary bytes, handed to the reader in pieces
// of sizes the input chooses. Whatever the pieces, the reader takes the same messages, never an
// index outside the list nor a text longer than a message may carry; the messages it takes,
// encoded again, are the bytes it was given, and once it finds bytes that are no message it
// takes nothing more.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "batch/messages.h"
#include "in_process_run.h"

namespace {

using fluxcal::batch::MessageReader;
using fluxcal::batch::Note;
using fluxcal::batch::RunFailure;
using fluxcal::fuzzing::fail;

struct Decoded {
    std::vector<std::string> messages;  // each as encoded again
    bool broken = false;
};

// The bytes in pieces of the sizes given, cycled; all at once when none is given.
Decoded decode(std::string_view bytes, std::string_view sizes, std::size_t directories) {
    MessageReader reader(directories);
    Decoded decoded;
    std::size_t turn = 0;
    while (!bytes.empty()) {
        const std::size_t size =
            sizes.empty() ? bytes.size()
                          : 1 + static_cast<unsigned char>(sizes[turn++ % sizes.size()]) % 64;
        reader.add(bytes.substr(0, size));
        bytes.remove_prefix(std::min(size, bytes.size()));
        Note note;
        for (RunFailure failure; reader.next(note, failure);) {
            if (note == Note::failure && failure.index >= directories)
                fail("an index outside the list");
            if (failure.text.size() > fluxcal::batch::longest_failure_text)
                fail("a text longer than a message carries");
            decoded.messages.push_back(fluxcal::batch::encoded(note, failure));
        }
        RunFailure after;
        if (reader.broken() && reader.next(note, after)) fail("a message after broken bytes");
    }
    decoded.broken = reader.broken();
    return decoded;
}

}  // namespace

// The first byte: the length of the list; the next 8: the sizes of the pieces; the rest: the
// bytes of the pipe.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t directories = static_cast<unsigned char>(input[0]);
    const std::string_view sizes = input.substr(1, 8);
    const std::string_view bytes = input.substr(9);

    const Decoded whole = decode(bytes, {}, directories);
    const Decoded pieces = decode(bytes, sizes, directories);
    if (whole.messages != pieces.messages || whole.broken != pieces.broken)
        fail("the pieces decode otherwise than the whole");
    std::string again;
    for (const std::string& message : whole.messages)
        again += message;
    if (!std::string_view(bytes).starts_with(again)) fail("a message that is not the bytes given");
    return 0;
}
