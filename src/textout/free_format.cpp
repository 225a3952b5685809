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

}  // namespace

// A blank before the first item and one between items; no item is padded.
void write_free_line(StepUnit unit, std::initializer_list<OutputItem> items) {
    Connection& connection = connection_for_step(unit, StepDirection::write);
    OutputLine& line = current_output_line();
    line.start();
    line.write(" ");
    char text[free_text_room];
    bool first = true;
    for (const OutputItem& item : items) {
        if (!first) line.write(" ");
        first = false;
        line.write({text, format_free_item(item, text)});
    }
    put_record(connection, line.finished());
    end_write_step(connection);
}

}  // namespace fluxcal
