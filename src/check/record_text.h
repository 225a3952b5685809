// SPDX-License-Identifier: BSD-3-Clause
// The values of a read step as they stand in their records, from where the reader said each one
// starts and ends, for mistakes the reader takes without complaint: a decimal comma, a file name
// that a slash, a comma or a blank cuts short, more digits than a field shows.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/findings.h"
#include "check/step_log.h"

namespace fluxcal::check {

// A value in its record.
struct ValueText {
    int item_number = 0;
    std::string_view written;  // as written, a quoted value with its delimiters, within its record
    std::string_view after;    // the record's bytes after it
    Place place;               // where written stands
    bool quoted = false;
    bool stored = false;  // false for a null value, and for the value a failing step stopped at
};

// The values the step took for items of their own, in list order. The value a failing step
// stopped at is written up to the next blank, comma or slash.
std::vector<ValueText> step_values(const StepLog& log, const StepEntry& entry);

// The first numeric item written with a decimal comma, "1,5" as it stands: an integer right
// before a comma and a digit, where the comma did not separate two values of the step (the step
// failed, or a number is left over after the step's last value). numeric_items marks, for each
// item of the step in list order, whether it takes a number.
std::optional<ValueText> decimal_comma(const std::vector<ValueText>& values,
                                       const std::vector<bool>& numeric_items, bool step_failed);

// How an unquoted file name was cut short, with the text that was probably meant and where it
// stands.
struct CutName {
    enum class Reason { slash, leading_slash, comma, blank, length } reason;
    std::string meant;
    Place place;
};

// The file name read would have been longer: a slash or a comma inside it ends an unquoted
// value, a slash at its start leaves the name blank, a name over the declared length is cut. A
// blank ends it too, and is taken for a cut when the name read names no file but the text up to
// a later word of its record does (exists is asked about each).
std::optional<CutName> cut_name(const ValueText& name, std::size_t declared_length,
                                const std::function<bool(const std::string&)>& exists);

// The length a text item receives from the value: a quoted one without its delimiters, a doubled
// delimiter counted once.
std::size_t stored_length(const ValueText& value);

// The significant digits of a number as written, without leading and trailing zeros ("1200.0"
// has 2, "2453748.5" has 8); 0 when the word is not a plain decimal number.
int written_digits(std::string_view word);

}  // namespace fluxcal::check
