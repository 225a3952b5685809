// SPDX-License-Identifier: BSD-3-Clause
#include "textout/layout_walk.h"

namespace fluxcal {

LayoutWalk::LayoutWalk(const ParsedLayout& layout) : layout_(layout) {
    frames_.push_back({&layout.codes, 0, 0});
}

void LayoutWalk::revert() {
    frames_.clear();
    frames_.push_back({&layout_.codes, layout_.reversion_index, 0});
}

// The frame moves to its next code once the current one has been used its repeat count times.
void LayoutWalk::take_one_use(Frame& frame) {
    if (++frame.uses >= (*frame.codes)[frame.index].repeat) {
        ++frame.index;
        frame.uses = 0;
    }
}

// The frames hold one list per group being walked, the top-level list at the bottom. A group
// that takes no item is never entered here: walked one repetition at a time, its repeat counts
// could multiply to billions of passes that place no item.
const LayoutCode* LayoutWalk::next() {
    for (;;) {
        Frame& frame = frames_.back();
        if (frame.index == frame.codes->size()) {
            if (frames_.size() == 1) return nullptr;
            frames_.pop_back();
            take_one_use(frames_.back());
            continue;
        }
        const LayoutCode& code = (*frame.codes)[frame.index];
        if (code.kind != LayoutCodeKind::group) {
            take_one_use(frame);
            return &code;
        }
        if (!takes_any_item(code.group)) {
            ++frame.index;
            frame.uses = 0;
            return &code;
        }
        frames_.push_back({&code.group, 0, 0});
    }
}

}  // namespace fluxcal
