// SPDX-License-Identifier: BSD-3-Clause
// The unbuffered error stream: each piece of a report goes to descriptor 2 in one write call as
// soon as it is formed. Nothing here allocates, so a report can be made with memory exhausted or
// from the floating-point signal handler.
#pragma once

#include <cstddef>
#include <string_view>

namespace fluxcal {

// The most parts one piece can be made of: the longest, a locus line with a file name, has nine.
inline constexpr std::size_t max_error_parts = 12;

namespace detail {
void write_error_parts(const std::string_view* parts, std::size_t count);
}

// Hands the parts to the system as one piece; what the stream cannot take is dropped.
template <typename... Parts>
void write_error_piece(const Parts&... parts) {
    static_assert(sizeof...(Parts) >= 1 && sizeof...(Parts) <= max_error_parts,
                  "a piece of a report has between one and max_error_parts parts");
    const std::string_view views[] = {std::string_view(parts)...};
    detail::write_error_parts(views, sizeof...(Parts));
}

}  // namespace fluxcal
