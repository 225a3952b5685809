#include "textout/edited_output.h"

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

// Carries out position moves and literals up to the next item-taking code, which it returns;
// nullptr at the end of the layout.
const LayoutCode* walk_to_field(LayoutWalk& walk, OutputLine& line) {
    for (const LayoutCode* code = walk.next(); code != nullptr; code = walk.next()) {
        if (takes_item(code->kind)) return code;
        if (code->kind == LayoutCodeKind::position_move) {
            line.move_right(*code->width);
        } else {
            line.write(code->text);
        }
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
