// SPDX-License-Identifier: BSD-3-Clause
// Looking at the text of one read step as it stands in the file, for mistakes that the reader
// takes without complaint: a decimal comma, a file name that a slash, a comma or a blank cuts
// short, more digits than a field shows. The words found here follow the reader's separators
// closely enough for warnings; what each item received is always the reader's.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fluxcal::cli {

// A word between blanks, tabs, commas and record ends; a quoted value is one word.
struct InputWord {
    std::string_view text;  // a quoted value without its delimiters
    bool quoted = false;
    std::size_t begin = 0;  // offset of its first character (a quoted value: its delimiter)
    std::size_t end = 0;    // offset just past it (a quoted value: past its closing delimiter)
};

// The words of the text up to an unquoted slash, which ends a read step's input.
std::vector<InputWord> input_words(std::string_view text);

// The first numeric item written with a decimal comma, as it stands in the text ("1,5"): an integer
// right before a comma and a digit, where the comma did not separate two values of the step (the
// step failed, or numbers are left over after the step's items). numeric_items marks, for each item
// of the step in list order, whether it takes a number.
std::optional<std::string_view> decimal_comma(std::string_view text,
                                              const std::vector<bool>& numeric_items,
                                              bool step_failed);

// How an unquoted file name was cut short, with the text that was probably meant.
struct CutName {
    enum class Reason { slash, leading_slash, comma, blank, length } reason;
    std::string meant;
    std::string_view written;  // the text meant, where it stands in the text looked at
};

// The file name read from the text would have been longer: a slash or a comma inside it ends an
// unquoted value, a slash at its start leaves the name blank, a name over the declared length is
// cut. A blank ends it too, and is taken for a cut when the name read names no file but the text
// up to a later word does (exists is asked about each).
std::optional<CutName> cut_name(std::string_view text, std::size_t declared_length,
                                const std::function<bool(const std::string&)>& exists);

// The significant digits of a number as written, without leading and trailing zeros ("1200.0"
// has 2, "2453748.5" has 8); 0 when the word is not a plain decimal number.
int written_digits(std::string_view word);

// The text up to the end of the first record that holds anything but blanks.
std::string_view first_filled_record(std::string_view text);

// Whether the text holds anything but blanks, tabs and record ends.
bool has_values(std::string_view text);

// Number of records of the text that hold anything but blanks and tabs.
int filled_records(std::string_view text);

}  // namespace fluxcal::cli
