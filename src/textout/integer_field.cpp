/*
 * Builds an integer's field text right-aligned: the bare digits come first, then the full length
 * decides between asterisks and padding.
 */
#include <cstdint>

#include "files/error_stream.h"
#include "textout/edited_fields.h"

namespace fluxcal {

namespace {

std::string magnitude_digits(std::int32_t value) {
    const NumberText text = decimal_text(value);
    std::string_view digits = text.view();
    // Dropping the sign from the text avoids negating the value, which would overflow for
    // -2147483648.
    if (value < 0) digits.remove_prefix(1);
    return std::string(digits);
}

}  // namespace

// Blanks, sign, zeros up to m digits, digits; a zero shown with m of 0 has no digit at all.
std::string render_integer_field(std::int32_t value, std::int64_t width,
                                 std::optional<std::int64_t> minimum_digits) {
    // An absent m does not equal 0, so that zero still shows "0".
    if (value == 0 && minimum_digits == 0) {
        return std::string(static_cast<std::size_t>(width == 0 ? 1 : width), ' ');
    }
    std::string digits = magnitude_digits(value);
    const auto shown = static_cast<std::int64_t>(digits.size());
    const std::int64_t zeros =
        minimum_digits && *minimum_digits > shown ? *minimum_digits - shown : 0;
    // -42 with width 6 and m of 3 needs one zero, so length is 4 and two blanks lead "-042"; width
    // 3 gives "***".
    const std::int64_t length = (value < 0 ? 1 : 0) + zeros + shown;
    if (width != 0 && length > width) return std::string(static_cast<std::size_t>(width), '*');
    std::string field(static_cast<std::size_t>(width == 0 ? 0 : width - length), ' ');
    if (value < 0) field += '-';
    field.append(static_cast<std::size_t>(zeros), '0');
    return field + digits;
}

}  // namespace fluxcal
