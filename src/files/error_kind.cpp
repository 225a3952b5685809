// SPDX-License-Identifier: BSD-3-Clause
#include "files/error_kind.h"

namespace fluxcal {

// Turns an error number into a fixed English text with one switch. The result is a string literal,
// so nothing is allocated, the caller frees nothing and the pointer stays valid, even when the
// kind being reported is out_of_memory. The end conditions, -2 and -1, and success, 0, have texts
// of their own like the failures.
const char* error_kind_text(int kind) {
    // The enum's underlying type is fixed as int, so this cast is defined for any number, one
    // without an enumerator included: 250 simply matches no case.
    switch (static_cast<ErrorKind>(kind)) {
        case ErrorKind::end_of_record:
            return "End of record";
        case ErrorKind::end_of_file:
            return "End of file";
        case ErrorKind::success:
            return "Successful return";
        case ErrorKind::operating_system:
            return "Operating system error";
        case ErrorKind::conflicting_options:
            return "Conflicting statement options";
        case ErrorKind::bad_option:
            return "Bad statement option";
        case ErrorKind::missing_option:
            return "Missing statement option";
        case ErrorKind::already_connected:
            return "File already opened in another unit";
        case ErrorKind::bad_unit:
            return "Unattached unit";
        case ErrorKind::layout_error:
            return "FORMAT error";
        case ErrorKind::wrong_access_mode:
            return "Incorrect ACTION specified";
        case ErrorKind::read_past_end:
            return "Read past ENDFILE record";
        case ErrorKind::bad_value:
            return "Bad value during read";
        case ErrorKind::numeric_overflow:
            return "Numeric overflow on read";
        case ErrorKind::out_of_memory:
            return "Out of memory";
        case ErrorKind::already_allocated:
            return "Array already allocated";
        case ErrorKind::bad_release:
            return "Deallocated a bad pointer";
        case ErrorKind::bad_record_number:
            return "Bad record number in direct-access file";
        case ErrorKind::corrupt_record:
            return "Corrupt record in unformatted sequential-access file";
        case ErrorKind::record_too_long:
            return "Reading more data than the record size (RECL)";
        case ErrorKind::written_record_too_long:
            return "Writing more data than the record size (RECL)";
        case ErrorKind::refused_file:
            return "File refused";
        case ErrorKind::interrupted:
            return "Interrupted";
    }
    // Reached by numbers such as 2 or 217. With no default label in the switch, a compiler that
    // checks switches can point out a new enumerator that has no text yet.
    return "Unknown error code";
}

}  // namespace fluxcal
