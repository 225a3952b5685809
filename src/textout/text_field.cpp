#include "textout/edited_fields.h"

namespace fluxcal {

// Every byte of the item goes out unchanged, its trailing blanks included.
std::string render_text_field(std::string_view item, std::optional<std::int64_t> width) {
    const auto length = static_cast<std::int64_t>(item.size());
    if (!width || *width == length) return std::string(item);
    if (*width < length) return std::string(item.substr(0, static_cast<std::size_t>(*width)));
    std::string field(static_cast<std::size_t>(*width - length), ' ');
    return field.append(item);
}

}  // namespace fluxcal
