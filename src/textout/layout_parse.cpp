// SPDX-License-Identifier: BSD-3-Clause
#include <algorithm>

#include "textout/layout.h"
#include "textout/layout_messages.h"

namespace fluxcal {

namespace {

// Widths, counts and digit counts are kept below this; anything that large overflows the line.
constexpr std::int64_t largest_number = 2147483647;

constexpr int end_of_layout = -1;

// A recursive descent over the string. Blanks and tabs are skipped everywhere but inside
// literals, even between the digits of one number. A step that fails records the layout error
// and returns false; the steps above it return at once, so the first failure is the one kept.
class LayoutParser {
  public:
    explicit LayoutParser(std::string_view text) : text_(text) {}

    LayoutParse parse_whole();

  private:
    [[nodiscard]] bool fail(const char* message, std::size_t position) {
        error_ = LayoutError{message, position};
        return false;
    }
    [[nodiscard]] bool fail_here(const char* message) {
        return fail(at_ == text_.size() ? unexpected_end : message, at_);
    }

    int next();
    int next_upper();
    std::optional<std::int64_t> unsigned_number();
    [[nodiscard]] bool required_number(std::optional<std::int64_t>& value);
    [[nodiscard]] bool list(std::vector<LayoutCode>& codes);
    [[nodiscard]] bool element(LayoutCode& code);
    [[nodiscard]] bool literal(LayoutCode& code);
    [[nodiscard]] bool counted_code(std::optional<std::int64_t> count, std::size_t count_position,
                                    LayoutCode& code);
    [[nodiscard]] bool field_parameters(LayoutCode& code, int letter);

    std::string_view text_;
    std::size_t at_ = 0;
    std::optional<LayoutError> error_;
};

// The next character that is not a blank or a tab, left unconsumed.
int LayoutParser::next() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t'))
        ++at_;
    return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : end_of_layout;
}

int LayoutParser::next_upper() {
    const int c = next();
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

std::optional<std::int64_t> LayoutParser::unsigned_number() {
    int c = next();
    if (c < '0' || c > '9') return std::nullopt;
    std::int64_t value = 0;
    for (; c >= '0' && c <= '9'; c = next()) {
        value = std::min(value * 10 + (c - '0'), largest_number);
        ++at_;
    }
    return value;
}

bool LayoutParser::required_number(std::optional<std::int64_t>& value) {
    value = unsigned_number();
    return value || fail_here(width_required);
}

LayoutParse LayoutParser::parse_whole() {
    LayoutParse result;
    ParsedLayout& layout = result.layout;
    if (next() != '(') {
        (void)fail(missing_left_parenthesis, at_);
    } else {
        ++at_;
        if (list(layout.codes)) layout.closing_position = at_ - 1;
    }
    if (error_) return {ParsedLayout{}, error_};
    for (std::size_t i = 0; i < layout.codes.size(); ++i) {
        if (layout.codes[i].kind == LayoutCodeKind::group) layout.reversion_index = i;
    }
    return result;
}

// The codes after a "(" up to its ")", separated by commas; the ")" is consumed.
bool LayoutParser::list(std::vector<LayoutCode>& codes) {
    if (next() == ')') {
        ++at_;
        return true;
    }
    for (;;) {
        if (!element(codes.emplace_back())) return false;
        const int c = next();
        if (c != ',' && c != ')') return fail_here(unexpected_element);
        ++at_;
        if (c == ')') return true;
    }
}

bool LayoutParser::element(LayoutCode& code) {
    const int c = next();
    if (c == '\'' || c == '"') return literal(code);
    const std::size_t count_position = at_;
    const std::optional<std::int64_t> count = unsigned_number();
    return counted_code(count, count_position, code);
}

// A doubled delimiter inside stands for one; the other quote character is plain text.
bool LayoutParser::literal(LayoutCode& code) {
    const char delimiter = text_[at_++];
    code.kind = LayoutCodeKind::literal;
    for (;;) {
        if (at_ >= text_.size()) return fail(unterminated_literal, text_.size());
        const char c = text_[at_++];
        if (c != delimiter) {
            code.text += c;
        } else if (at_ < text_.size() && text_[at_] == delimiter) {
            code.text += c;
            ++at_;
        } else {
            return true;
        }
    }
}

// A number before X is the move's count; before a field or a group, its repeat count.
bool LayoutParser::counted_code(std::optional<std::int64_t> count, std::size_t count_position,
                                LayoutCode& code) {
    if (count == 0) return fail(unexpected_element, count_position);
    const int letter = next_upper();
    code.repeat = count.value_or(1);
    switch (letter) {
        case '(':
            ++at_;
            code.kind = LayoutCodeKind::group;
            return list(code.group);
        case 'X':
            ++at_;
            code.kind = LayoutCodeKind::position_move;
            code.repeat = 1;
            code.width = count.value_or(1);
            return true;
        case 'I':
        case 'A':
        case 'E':
        case 'F':
            ++at_;
            return field_parameters(code, letter);
        default:
            return fail_here(unexpected_element);
    }
}

bool LayoutParser::field_parameters(LayoutCode& code, int letter) {
    if (letter == 'A') {
        code.kind = LayoutCodeKind::text_field;
        const std::size_t width_position = at_;
        code.width = unsigned_number();
        return code.width != 0 || fail(width_required, width_position);
    }
    code.kind = letter == 'I'   ? LayoutCodeKind::integer_field
                : letter == 'E' ? LayoutCodeKind::exponent_field
                                : LayoutCodeKind::fixed_field;
    if (!required_number(code.width)) return false;
    if (next() != '.') return letter == 'I' || fail_here(period_required);
    ++at_;
    next();
    const std::size_t digits_position = at_;
    if (!required_number(code.digits)) return false;
    if (letter == 'I' && *code.width > 0 && *code.digits > *code.width) {
        return fail(minimum_exceeds_width, digits_position);
    }
    return true;
}

}  // namespace

bool takes_item(LayoutCodeKind kind) {
    return kind == LayoutCodeKind::integer_field || kind == LayoutCodeKind::text_field ||
           kind == LayoutCodeKind::exponent_field || kind == LayoutCodeKind::fixed_field;
}

bool takes_any_item(const std::vector<LayoutCode>& codes) {
    return std::any_of(codes.begin(), codes.end(), [](const LayoutCode& code) {
        return takes_item(code.kind) ||
               (code.kind == LayoutCodeKind::group && takes_any_item(code.group));
    });
}

LayoutParse parse_layout(std::string_view layout) {
    return LayoutParser(layout).parse_whole();
}

}  // namespace fluxcal
