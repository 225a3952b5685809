// SPDX-License-Identifier: BSD-3-Clause
#include "textout/edited_output.h"

#include <algorithm>
#include <vector>

#include "files/connection.h"
#include "files/record_io.h"
#include "files/run_error.h"
#include "textout/edited_fields.h"
#include "textout/layout.h"
#include "textout/layout_messages.h"
#include "textout/layout_walk.h"
#include "textout/output_line.h"

namespace fluxcal {

namespace {

OutputItem::Kind item_kind_for(LayoutCodeKind kind) {
    switch (kind) {
        case LayoutCodeKind::integer_field:
            return OutputItem::Kind::integer;
        case LayoutCodeKind::text_field:
            return OutputItem::Kind::text;
        default:
            return OutputItem::Kind::real;
    }
}

// The fewest characters the field can take, checked against the record length limit before the
// field is built, so that no absurd width is ever allocated.
std::int64_t least_field_length(const LayoutCode& code, const OutputItem& item) {
    if (code.width && *code.width > 0) return *code.width;
    if (code.kind == LayoutCodeKind::text_field) return static_cast<std::int64_t>(item.text.size());
    return code.digits.value_or(0);
}

std::string render_field(const LayoutCode& code, const OutputItem& item) {
    switch (code.kind) {
        case LayoutCodeKind::integer_field:
            return render_integer_field(item.integer, *code.width, code.digits);
        case LayoutCodeKind::text_field:
            return render_text_field(item.text, code.width);
        case LayoutCodeKind::exponent_field:
            return render_exponent_field(item.real, *code.width, *code.digits);
        default:
            return render_fixed_field(item.real, *code.width, *code.digits);
    }
}

// Every item-taking code receives an item of its own kind from the correction run; no input can
// change that, so a mismatch is a broken invariant.
void write_field(OutputLine& line, const LayoutCode& code, const OutputItem& item) {
    if (item.kind != item_kind_for(code.kind)) {
        report_internal_error("Item of the wrong kind for its layout code");
    }
    line.require_room(least_field_length(code, item));
    line.write(render_field(code, item));
}

// Counts past the record length limit all act alike: a move that far stops at the limit, and
// writing that much is the record length error.
constexpr std::int64_t count_cap = record_length_limit + 1;

std::int64_t capped_product(std::int64_t count, std::int64_t length) {
    if (length != 0 && count > count_cap / length) return count_cap;
    return std::min(count * length, count_cap);
}

std::int64_t capped_sum(std::int64_t a, std::int64_t b) {
    return std::min(a + b, count_cap);
}

// The characters of literals in one pass through a list that takes no item.
std::int64_t literal_length(const std::vector<LayoutCode>& codes) {
    std::int64_t length = 0;
    for (const LayoutCode& code : codes) {
        if (code.kind == LayoutCodeKind::literal) {
            length = capped_sum(length, static_cast<std::int64_t>(code.text.size()));
        } else if (code.kind == LayoutCodeKind::group) {
            length = capped_sum(length, capped_product(code.repeat, literal_length(code.group)));
        }
    }
    return length;
}

// How far one pass through a list of moves and empty literals moves the position.
std::int64_t move_length(const std::vector<LayoutCode>& codes) {
    std::int64_t length = 0;
    for (const LayoutCode& code : codes) {
        if (code.kind == LayoutCodeKind::position_move) {
            length = capped_sum(length, *code.width);
        } else if (code.kind == LayoutCodeKind::group) {
            length = capped_sum(length, capped_product(code.repeat, move_length(code.group)));
        }
    }
    return length;
}

void carry_out_group(OutputLine& line, const std::vector<LayoutCode>& codes, std::int64_t times);

void carry_out_code(OutputLine& line, const LayoutCode& code) {
    if (code.kind == LayoutCodeKind::position_move) {
        line.move_right(*code.width);
    } else if (code.kind == LayoutCodeKind::literal) {
        line.write(code.text);
    } else {
        carry_out_group(line, code.group, code.repeat);
    }
}

// The same line as carrying out every pass one after another. Passes that write characters
// each take room, so once their total cannot fit the result is the record length error, and
// otherwise there are no more of them than the line has characters. Passes that write none
// differ only in where they start: each moves the position the same distance (up to the limit)
// and an empty literal only fills blanks up to the position, so the first times - 1 passes
// are one move, and the last is carried out.
void carry_out_group(OutputLine& line, const std::vector<LayoutCode>& codes, std::int64_t times) {
    const std::int64_t written = literal_length(codes);
    if (written > 0) {
        line.require_room(capped_product(times, written));
        for (std::int64_t pass = 0; pass < times; ++pass) {
            for (const LayoutCode& code : codes)
                carry_out_code(line, code);
        }
        return;
    }
    if (times == 0) return;
    line.move_right(capped_product(times - 1, move_length(codes)));
    for (const LayoutCode& code : codes)
        carry_out_code(line, code);
}

// Carries out position moves, literals and groups that take no item up to the next item-taking
// code, which it returns; nullptr at the end of the layout.
const LayoutCode* walk_to_field(LayoutWalk& walk, OutputLine& line) {
    for (const LayoutCode* code = walk.next(); code != nullptr; code = walk.next()) {
        if (takes_item(code->kind)) return code;
        carry_out_code(line, *code);
    }
    return nullptr;
}

}  // namespace

// An item that finds the layout used up finishes the line and starts the next one from the
// reversion point; a pass through the layout without any item-taking code cannot place it.
void write_edited_line(StepUnit unit, std::string_view layout,
                       std::initializer_list<OutputItem> items) {
    Connection& connection = connection_for_step(unit, StepDirection::write);
    const LayoutParse parsed = parse_layout(layout);
    if (parsed.error) raise_layout_error(layout, *parsed.error);
    const LayoutError exhausted{exhausted_layout, parsed.layout.closing_position};

    OutputLine& line = current_output_line();
    line.start();
    LayoutWalk walk(parsed.layout);
    const LayoutCode* code = walk_to_field(walk, line);
    bool pass_met_field = code != nullptr;
    for (const OutputItem& item : items) {
        if (code == nullptr) {
            if (!pass_met_field) raise_layout_error(layout, exhausted);
            put_record(connection, line.finished());
            line.start();
            walk.revert();
            code = walk_to_field(walk, line);
            if (code == nullptr) raise_layout_error(layout, exhausted);
        }
        write_field(line, *code, item);
        code = walk_to_field(walk, line);
    }
    put_record(connection, line.finished());
    end_write_step(connection);
}

}  // namespace fluxcal
