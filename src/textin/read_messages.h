// SPDX-License-Identifier: BSD-3-Clause
// The failures of a read step. Each raises its run error and ends the run.
#pragma once

#include "textin/read_state.h"

namespace fluxcal {

inline constexpr const char bad_integer_format[] = "Bad integer for item %d in list input";
inline constexpr const char integer_overflow_format[] = "Integer overflow while reading item %d";
inline constexpr const char bad_real_format[] = "Bad real number in item %d of list input";
inline constexpr const char bad_infinity_format[] = "Bad infinity in item %d of list input";
inline constexpr const char bad_nan_format[] = "Bad not-a-number in item %d of list input";
inline constexpr const char zero_repeat_format[] = "Zero repeat count in item %d of list input";
inline constexpr const char repeat_overflow_format[] =
    "Repeat count overflow in item %d of list input";
inline constexpr const char wrong_type_format[] = "Read type %s where %s was expected for item %d";

// "End of file": no value, separator or rest of a quoted value before the file ended.
[[noreturn]] void fail_end_of_file();

// A bad value, its message formed from one of the formats above with the item's number.
[[noreturn]] void fail_item(const char* format, int item_number);

// A repeated value reaches an item of another kind.
[[noreturn]] void fail_wrong_type(ValueKind value, ValueKind item, int item_number);

}  // namespace fluxcal
