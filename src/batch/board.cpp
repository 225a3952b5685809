// SPDX-License-Identifier: BSD-3-Clause
#include "batch/board.h"

#include <sys/mman.h>

#include <cstring>
#include <new>

#include "files/report_output.h"

namespace fluxcal::batch {

RunBoard::RunBoard(std::size_t directories, std::size_t workers) : directories_(directories) {
    // The head, then a held index for each worker, then a flag for each directory.
    const std::size_t held_offset = sizeof(Head);
    const std::size_t flags_offset = held_offset + workers * sizeof(std::atomic<std::size_t>);
    bytes_ = flags_offset + directories * sizeof(std::atomic<BoardFlag>);
    void* memory = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    auto* bytes = static_cast<unsigned char*>(memory);
    head_ = new (bytes) Head;
    held_ = reinterpret_cast<std::atomic<std::size_t>*>(bytes + held_offset);
    for (std::size_t worker = 0; worker < workers; ++worker)
        new (&held_[worker]) std::atomic<std::size_t>(none);
    succeeded_ = reinterpret_cast<std::atomic<BoardFlag>*>(bytes + flags_offset);
    for (std::size_t index = 0; index < directories; ++index)
        new (&succeeded_[index]) std::atomic<BoardFlag>(0);
}

RunBoard::~RunBoard() {
    if (head_ != nullptr) munmap(head_, bytes_);
}

std::size_t RunBoard::claim() {
    // Once the list is spent, the count stays where it is, so that it cannot wrap around.
    std::size_t next = head_->next.load();
    while (next < directories_ && !head_->next.compare_exchange_weak(next, next + 1)) {
    }
    return next < directories_ ? next : directories_;
}

std::size_t RunBoard::unclaimed() const {
    return directories_ - head_->next.load();
}

void RunBoard::mark_succeeded(std::size_t index) {
    succeeded_[index].store(1);
    head_->succeeded.fetch_add(1);
}

namespace {

// The fixed part of a message; a failure's text follows it.
struct MessageHead {
    Note note;
    std::size_t index;
    int status;
    bool killed;
    std::size_t length;
};

bool send(int pipe, Note note, const RunFailure& failure) {
    MessageHead head;
    std::memset(&head, 0, sizeof head);  // no byte of the message is left undefined
    head.note = note;
    head.index = failure.index;
    head.status = failure.status;
    head.killed = failure.killed;
    head.length = failure.text.size();
    std::string message(sizeof head, '\0');
    std::memcpy(message.data(), &head, sizeof head);
    message += failure.text;
    return write_text(pipe, message);
}

}  // namespace

bool send_ready(int pipe) {
    return send(pipe, Note::ready, {});
}

bool send_failure(int pipe, const RunFailure& failure) {
    return send(pipe, Note::failure, failure);
}

bool NoteReader::next(Note& note, RunFailure& failure) {
    MessageHead head;
    if (pending_.size() < sizeof head) return false;
    std::memcpy(&head, pending_.data(), sizeof head);
    if (pending_.size() - sizeof head < head.length) return false;
    note = head.note;
    failure.index = head.index;
    failure.status = head.status;
    failure.killed = head.killed;
    failure.text = pending_.substr(sizeof head, head.length);
    pending_.erase(0, sizeof head + head.length);
    return true;
}

}  // namespace fluxcal::batch
