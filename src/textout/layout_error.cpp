// SPDX-License-Identifier: BSD-3-Clause
#include "files/run_error.h"
#include "textout/layout.h"

namespace fluxcal {

namespace {

// A failure further in than this shows the text from 40 characters before it.
constexpr std::size_t shown_from_start_up_to = 60;
constexpr std::size_t shown_before_failure = 40;
constexpr std::size_t shown_characters = 80;

}  // namespace

std::string layout_error_display(std::string_view layout, const LayoutError& error) {
    const std::size_t start =
        error.position >= shown_from_start_up_to ? error.position - shown_before_failure : 0;
    std::string display = error.message;
    display += '\n';
    display.append(layout.substr(std::min(start, layout.size()), shown_characters));
    display += '\n';
    display.append(error.position - start, ' ');
    return display + '^';
}

void raise_layout_error(std::string_view layout, const LayoutError& error) {
    raise_run_error(ErrorKind::layout_error, layout_error_display(layout, error));
}

}  // namespace fluxcal
