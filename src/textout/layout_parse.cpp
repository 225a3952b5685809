#include <algorithm>

#include "textout/layout.h"
#include "textout/layout_messages.h"

namespace fluxcal {

namespace {

// Widths, counts and digit counts are kept below this; anything that large overflows the line.
constexpr std::int64_t largest_number = 2147483647;

constexpr int end_of_layout = -1;

struct ParseFailure {
    LayoutError error;
};

// A recursive descent over the string. Blanks and tabs are skipped everywhere but inside
// literals, even between the digits of one number.
class LayoutParser {
  public:
    explicit LayoutParser(std::string_view text) : text_(text) {}

    ParsedLayout parse_whole();

  private:
    [[noreturn]] void fail(const char* message, std::size_t position) const {
        throw ParseFailure{{message, position}};
    }
    [[noreturn]] void fail_here(const char* message) const {
        fail(at_ == text_.size() ? unexpected_end : message, at_);
    }

    int next();
    int next_upper();
    std::optional<std::int64_t> unsigned_number();
    std::int64_t required_number();
    std::vector<LayoutCode> list();
    LayoutCode element();
    LayoutCode literal();
    LayoutCode counted_code(std::optional<std::int64_t> count, std::size_t count_position);
    void field_parameters(LayoutCode& code, int letter);

    std::string_view text_;
    std::size_t at_ = 0;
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

std::int64_t LayoutParser::required_number() {
    const std::optional<std::int64_t> value = unsigned_number();
    if (!value) fail_here(width_required);
    return *value;
}

ParsedLayout LayoutParser::parse_whole() {
    if (next() != '(') fail(missing_left_parenthesis, at_);
    ++at_;
    ParsedLayout layout;
    layout.codes = list();
    layout.closing_position = at_ - 1;
    for (std::size_t i = 0; i < layout.codes.size(); ++i) {
        if (layout.codes[i].kind == LayoutCodeKind::group) layout.reversion_index = i;
    }
    return layout;
}

// The codes after a "(" up to its ")", separated by commas; the ")" is consumed.
std::vector<LayoutCode> LayoutParser::list() {
    std::vector<LayoutCode> codes;
    if (next() == ')') {
        ++at_;
        return codes;
    }
    for (;;) {
        codes.push_back(element());
        const int c = next();
        if (c != ',' && c != ')') fail_here(unexpected_element);
        ++at_;
        if (c == ')') return codes;
    }
}

LayoutCode LayoutParser::element() {
    const int c = next();
    if (c == '\'' || c == '"') return literal();
    const std::size_t count_position = at_;
    const std::optional<std::int64_t> count = unsigned_number();
    return counted_code(count, count_position);
}

// A doubled delimiter inside stands for one; the other quote character is plain text.
LayoutCode LayoutParser::literal() {
    const char delimiter = text_[at_++];
    LayoutCode code;
    code.kind = LayoutCodeKind::literal;
    for (;;) {
        if (at_ >= text_.size()) fail(unterminated_literal, text_.size());
        const char c = text_[at_++];
        if (c != delimiter) {
            code.text += c;
        } else if (at_ < text_.size() && text_[at_] == delimiter) {
            code.text += c;
            ++at_;
        } else {
            return code;
        }
    }
}

// A number before X is the move's count; before a field or a group, its repeat count.
LayoutCode LayoutParser::counted_code(std::optional<std::int64_t> count,
                                      std::size_t count_position) {
    if (count == 0) fail(unexpected_element, count_position);
    const int letter = next_upper();
    LayoutCode code;
    code.repeat = count.value_or(1);
    switch (letter) {
        case '(':
            ++at_;
            code.kind = LayoutCodeKind::group;
            code.group = list();
            return code;
        case 'X':
            ++at_;
            code.kind = LayoutCodeKind::position_move;
            code.repeat = 1;
            code.width = count.value_or(1);
            return code;
        case 'I':
        case 'A':
        case 'E':
        case 'F':
            ++at_;
            field_parameters(code, letter);
            return code;
        default:
            fail_here(unexpected_element);
    }
}

void LayoutParser::field_parameters(LayoutCode& code, int letter) {
    if (letter == 'A') {
        code.kind = LayoutCodeKind::text_field;
        const std::size_t width_position = at_;
        code.width = unsigned_number();
        if (code.width == 0) fail(width_required, width_position);
        return;
    }
    code.kind = letter == 'I'   ? LayoutCodeKind::integer_field
                : letter == 'E' ? LayoutCodeKind::exponent_field
                                : LayoutCodeKind::fixed_field;
    code.width = required_number();
    if (next() != '.') {
        if (letter != 'I') fail_here(period_required);
        return;
    }
    ++at_;
    next();
    const std::size_t digits_position = at_;
    code.digits = required_number();
    if (letter == 'I' && *code.width > 0 && *code.digits > *code.width) {
        fail(minimum_exceeds_width, digits_position);
    }
}

}  // namespace

bool takes_item(LayoutCodeKind kind) {
    return kind == LayoutCodeKind::integer_field || kind == LayoutCodeKind::text_field ||
           kind == LayoutCodeKind::exponent_field || kind == LayoutCodeKind::fixed_field;
}

LayoutParse parse_layout(std::string_view layout) {
    try {
        return {LayoutParser(layout).parse_whole(), std::nullopt};
    } catch (const ParseFailure& failure) {
        return {ParsedLayout{}, failure.error};
    }
}

}  // namespace fluxcal
