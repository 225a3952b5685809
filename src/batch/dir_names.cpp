// SPDX-License-Identifier: BSD-3-Clause
#include "batch/dir_names.h"

#include <sys/mman.h>

#include <cstring>

namespace fluxcal::batch {

// Lays out one mapping: the offsets first, where the page boundary aligns them, then the names.
// For "a" and "bc" the text takes 5 bytes and the offsets are 0, 2, 5, so the second name's length
// is 5 - 2 - 1 = 2.
DirNames::DirNames(const std::vector<std::string>& names) : count_(names.size()) {
    std::size_t text_size = 0;
    for (const std::string& name : names)
        text_size += name.size() + 1;
    // The extra offset also keeps the size above zero for an empty list, which mmap would refuse.
    const std::size_t offsets_size = (count_ + 1) * sizeof(std::size_t);
    bytes_ = offsets_size + text_size;
    void* memory = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    offsets_ = static_cast<std::size_t*>(memory);
    char* text = static_cast<char*>(memory) + offsets_size;
    std::size_t at = 0;
    for (std::size_t index = 0; index < count_; ++index) {
        offsets_[index] = at;
        std::memcpy(text + at, names[index].data(), names[index].size());
        at += names[index].size();
        text[at++] = '\0';
    }
    offsets_[count_] = at;
    text_ = text;
}

DirNames::~DirNames() {
    if (offsets_ != nullptr) munmap(offsets_, bytes_);
}

}  // namespace fluxcal::batch
