// SPDX-License-Identifier: BSD-3-Clause
#include "textin/read_messages.h"

#include <cstdio>

#include "files/run_error.h"

namespace fluxcal {

namespace {

// Null has no name of its own and shares CHARACTER with text; take_repeated_value lets a null
// through before any kinds are compared.
const char* kind_name(ValueKind kind) {
    switch (kind) {
        case ValueKind::integer:
            return "INTEGER";
        case ValueKind::real:
            return "REAL";
        case ValueKind::text:
        case ValueKind::null:
            break;
    }
    return "CHARACTER";
}

}  // namespace

void fail_end_of_file() {
    raise_run_error(ErrorKind::end_of_file);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The format must take exactly one int, since the warning about non-literal formats is off here;
// snprintf cuts a message beyond 95 characters.
void fail_item(const char* format, int item_number) {
    char message[96];
    std::snprintf(message, sizeof message, format, item_number);
    raise_run_error(ErrorKind::bad_value, message);
}
#pragma GCC diagnostic pop

void fail_wrong_type(ValueKind value, ValueKind item, int item_number) {
    char message[96];
    // The value's kind goes first: an integer repeated into real item 3 gives "Read type INTEGER
    // where REAL was expected for item 3".
    std::snprintf(message, sizeof message, wrong_type_format, kind_name(value), kind_name(item),
                  item_number);
    raise_run_error(ErrorKind::bad_value, message);
}

}  // namespace fluxcal
