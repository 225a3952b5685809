// SPDX-License-Identifier: BSD-3-Clause
#include "batch/messages.h"

#include <cstdint>
#include <cstring>

#include "files/report_output.h"

namespace fluxcal::batch {

namespace {

// A message: its kind (1 byte), the index (8), the status (4), whether the run belongs to the
// directories left (1), the text's length (4), all in the machine's order, then the text.
constexpr std::size_t head_size = 1 + 8 + 4 + 1 + 4;

// The value's type fixes how many bytes are appended, so callers cast to the width the layout
// gives. Copying the bytes as they lie in memory suits a reader on the same machine.
template <typename Value>
void put(std::string& bytes, Value value) {
    char field[sizeof value];
    std::memcpy(field, &value, sizeof value);
    bytes.append(field, sizeof value);
}

// Copying with memcpy allows fields at unaligned offsets, such as the index at 1. Nothing is
// checked here: the caller must have made sure that `at` plus the value's size lies within the
// bytes.
template <typename Value>
Value get(std::string_view bytes, std::size_t at) {
    Value value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

}  // namespace

std::string encoded(Note note, const RunFailure& failure) {
    // A longer text is cut, since the reader takes a greater length for a broken message: of 70000
    // bytes the first 65536 are sent.
    const std::string_view text = std::string_view(failure.text).substr(0, longest_failure_text);
    std::string bytes;
    bytes.reserve(head_size + text.size());
    put(bytes, static_cast<std::uint8_t>(note));
    put(bytes, std::uint64_t{failure.index});
    put(bytes, std::int32_t{failure.status});
    put(bytes, std::uint8_t{failure.killed});
    put(bytes, static_cast<std::uint32_t>(text.size()));
    return bytes.append(text);
}

bool send_ready(int pipe) {
    return write_text(pipe, encoded(Note::ready));
}

bool send_failure(int pipe, const RunFailure& failure) {
    return write_text(pipe, encoded(Note::failure, failure));
}

void MessageReader::add(std::string_view bytes) {
    if (broken_) return;
    // What was decoded goes before more comes, so that the pending bytes stay one message long.
    pending_.erase(0, taken_);
    taken_ = 0;
    pending_.append(bytes);
}

// Called again and again after add(), until it returns false; broken() then tells a spoilt stream
// from a message still incomplete.
bool MessageReader::next(Note& note, RunFailure& failure) {
    const std::string_view rest = std::string_view(pending_).substr(taken_);
    if (broken_ || rest.size() < head_size) return false;
    const auto kind = get<std::uint8_t>(rest, 0);
    const auto index = get<std::uint64_t>(rest, 1);
    const auto killed = get<std::uint8_t>(rest, 13);
    const auto length = get<std::uint32_t>(rest, 14);
    const bool ready = kind == static_cast<std::uint8_t>(Note::ready);
    const bool known_kind = ready || kind == static_cast<std::uint8_t>(Note::failure);
    // Checked on the head alone, before the text is waited for, so that a wrong length cannot make
    // the pending bytes grow without end. A ready's index is not checked, as it refers to no
    // directory.
    if (!known_kind || killed > 1 || length > longest_failure_text ||
        (!ready && index >= directories_)) {
        broken_ = true;
        pending_.clear();
        taken_ = 0;
        return false;
    }
    // The head is known to be there, so the subtraction cannot wrap. With 20 bytes pending and a
    // text of 5, 2 < 5: nothing is taken, and the head is decoded anew once more has come.
    if (rest.size() - head_size < length) return false;
    note = ready ? Note::ready : Note::failure;
    failure.index = static_cast<std::size_t>(index);
    failure.status = get<std::int32_t>(rest, 9);
    failure.killed = killed == 1;
    failure.text.assign(rest.substr(head_size, length));
    taken_ += head_size + length;
    return true;
}

}  // namespace fluxcal::batch
