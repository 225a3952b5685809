// SPDX-License-Identifier: BSD-3-Clause
#include "textout/free_format.h"

#include "files/record_io.h"
#include "files/run_error.h"
#include "textout/free_text.h"
#include "textout/output_line.h"

namespace fluxcal {

namespace {

// Free-format lines carry numbers only; a text item is a fault of the caller, not of any input.
std::size_t format_free_item(const OutputItem& item, char* out) {
    switch (item.kind) {
        case OutputItem::Kind::integer:
            return format_free_integer(item.integer, out);
        case OutputItem::Kind::real:
            return format_free_real(item.real, out);
        case OutputItem::Kind::text:
            break;
    }
    report_internal_error("Text item in a free-format write");
}

// A blank, then the item's text: straight into the line when the buffer has the room, else
// through write(), which grows the buffer and checks the record length as every write does.
void append_free_item(OutputLine& line, const OutputItem& item) {
    constexpr auto room = static_cast<std::int64_t>(1 + free_text_room);
    if (char* place = line.place_at_position(room)) {
        place[0] = ' ';
        line.advance_over(1 + static_cast<std::int64_t>(format_free_item(item, place + 1)));
        return;
    }
    char text[free_text_room];
    line.write(" ");
    line.write({text, format_free_item(item, text)});
}

// Most data lines: a line of reals made in the connection's window, where it would be copied to
// anyway, when the step needs nothing but that (see record_room_in_window). The same bytes as
// the line under construction gives; false when the step must take that path.
bool put_reals_in_window(Connection& connection, std::initializer_list<float> reals) {
    const auto room = static_cast<std::int64_t>(reals.size() * (1 + free_text_room) + 1);
    char* const start = record_room_in_window(connection, room);
    if (start == nullptr) return false;
    char* at = start;
    for (const float real : reals) {
        *at++ = ' ';
        at += format_free_real(real, at);
    }
    *at++ = '\n';
    commit_line_in_window(connection.channel, at - start);
    return true;
}

// A blank before the first item and one between items, so one before every item; no item is
// padded. A line of no items is the leading blank alone.
template <typename Items>
void put_through_line(Connection& connection, const Items& items) {
    OutputLine& line = current_output_line();
    line.start();
    if (items.size() == 0) line.write(" ");
    for (const auto& item : items)
        append_free_item(line, OutputItem(item));
    put_record(connection, line.finished());
    end_write_step(connection);
}

}  // namespace

void write_free_line(StepUnit unit, std::initializer_list<OutputItem> items) {
    put_through_line(connection_for_step(unit, StepDirection::write), items);
}

void write_free_reals(StepUnit unit, std::initializer_list<float> values) {
    Connection& connection = connection_for_step(unit, StepDirection::write);
    if (values.size() > 0 && put_reals_in_window(connection, values)) return;
    put_through_line(connection, values);
}

}  // namespace fluxcal
