// SPDX-License-Identifier: BSD-3-Clause
#include "batch/board.h"

#include <sys/mman.h>

#include <cerrno>
#include <new>

#include "files/atomic_in_place.h"

namespace fluxcal::batch {

namespace {

// Atomics that take a lock in the process's own memory would not hold between processes; those
// the processor updates in place do. Where the compiler cannot promise that, the system is asked.
bool atomic_words_shared(const std::atomic<std::size_t>& word, const std::atomic<unsigned>& flag) {
    if constexpr (atomic_in_place<std::size_t> && atomic_in_place<unsigned>) {
        return true;
    }
    return word.is_lock_free() && flag.is_lock_free();
}

}  // namespace

RunBoard::RunBoard(std::size_t directories, std::size_t workers) : directories_(directories) {
    // The head, then a held index for each worker, then an outcome for each directory.
    const std::size_t held_offset = sizeof(Head);
    const std::size_t outcomes_offset = held_offset + workers * sizeof(std::atomic<std::size_t>);
    bytes_ = outcomes_offset + directories * sizeof(std::atomic<unsigned>);
    void* memory = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    auto* bytes = static_cast<unsigned char*>(memory);
    head_ = new (bytes) Head;
    held_ = reinterpret_cast<std::atomic<std::size_t>*>(bytes + held_offset);
    for (std::size_t worker = 0; worker < workers; ++worker)
        new (&held_[worker]) std::atomic<std::size_t>(none);
    outcomes_ = reinterpret_cast<std::atomic<unsigned>*>(bytes + outcomes_offset);
    for (std::size_t index = 0; index < directories; ++index)
        new (&outcomes_[index]) std::atomic<unsigned>(0);
    const std::atomic<unsigned> probe{0};
    if (!atomic_words_shared(head_->next, probe)) {
        munmap(memory, bytes_);
        head_ = nullptr;
        errno = ENOTSUP;
    }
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

std::size_t RunBoard::stop() {
    head_->stopped.store(1);
    return head_->next.exchange(directories_);
}

void RunBoard::mark(std::size_t index, Outcome outcome) {
    outcomes_[index].store(static_cast<unsigned>(outcome));
    if (outcome == Outcome::succeeded) head_->succeeded.fetch_add(1);
}

}  // namespace fluxcal::batch
