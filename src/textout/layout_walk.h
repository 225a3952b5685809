// SPDX-License-Identifier: BSD-3-Clause
// The walk through a parsed layout: its codes one at a time, groups and repeat counts unrolled.
#pragma once

#include <vector>

#include "textout/layout.h"

namespace fluxcal {

class LayoutWalk {
  public:
    explicit LayoutWalk(const ParsedLayout& layout);

    // The next code that is not a group, once per repetition; a group that takes no item comes
    // whole, once for all its repetitions, for the caller to carry out. nullptr at the end of the
    // layout.
    const LayoutCode* next();

    // Starts again at the last group of the top-level list, or at its start without a group.
    void revert();

  private:
    struct Frame {
        const std::vector<LayoutCode>* codes;
        std::size_t index;
        std::int64_t uses;  // repetitions of codes[index] already taken
    };

    static void take_one_use(Frame& frame);

    const ParsedLayout& layout_;
    std::vector<Frame> frames_;
};

}  // namespace fluxcal
