// SPDX-License-Identifier: BSD-3-Clause
// The kinds of run error and the text each shows when no message is given.
#pragma once

namespace fluxcal {

enum class ErrorKind : int {
    end_of_record = -2,
    end_of_file = -1,
    success = 0,
    operating_system = 1,
    conflicting_options = 200,
    bad_option = 201,
    missing_option = 202,
    already_connected = 203,
    bad_unit = 204,
    layout_error = 205,
    wrong_access_mode = 206,
    read_past_end = 207,
    bad_value = 208,
    numeric_overflow = 209,
    out_of_memory = 210,
    already_allocated = 211,
    bad_release = 212,
    bad_record_number = 213,
    corrupt_record = 214,
    record_too_long = 215,
    written_record_too_long = 216,
    // Kinds of this system's own, above the numbered ones: never met by the bare run.
    refused_file = 300,  // a batch or the library does not open what stands under the name
    interrupted = 301,   // the library's caller took a signal during a blocking call
};

// The kind's own text; "Unknown error code" for a number no kind has.
const char* error_kind_text(int kind);

}  // namespace fluxcal
