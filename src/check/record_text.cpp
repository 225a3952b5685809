// SPDX-License-Identifier: BSD-3-Clause
#include "check/record_text.h"

#include <algorithm>

namespace fluxcal::check {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}
bool is_space(char c) {
    return is_blank(c) || c == '\n';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_sign(char c) {
    return c == '+' || c == '-';
}
bool is_delimiter(char c) {
    return c == '\'' || c == '"';
}

// Digits only, after an optional sign.
bool is_plain_integer(std::string_view word) {
    if (!word.empty() && is_sign(word.front())) word.remove_prefix(1);
    if (word.empty()) return false;
    return std::all_of(word.begin(), word.end(), is_digit);
}

// A word that begins like a number: a digit, or a point and a digit, after an optional sign.
bool begins_like_number(std::string_view word) {
    if (!word.empty() && is_sign(word.front())) word.remove_prefix(1);
    if (!word.empty() && word.front() == '.') word.remove_prefix(1);
    return !word.empty() && is_digit(word.front());
}

// A character that may go on a file name after a comma; a remark mark or a blank may not.
bool goes_on_a_name(char c) {
    return !is_space(c) && c != ',' && c != '/' && c != '!';
}

// The bytes from the start of the text up to its first blank, or all of it.
std::string_view up_to_blank(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && !is_blank(text[end]))
        ++end;
    return text.substr(0, end);
}

// The place of a piece of the record the value stands in, which starts where the value does.
Place place_from(const ValueText& value, std::size_t length) {
    return {
        value.place.record, value.place.first_column,
        value.place.first_column + static_cast<std::int64_t>(std::max<std::size_t>(length, 1)) - 1};
}

// A quoted value without its delimiters (one that runs on past its record has no closing one).
std::string_view inner_text(const ValueText& value) {
    if (!value.quoted) return value.written;
    std::string_view inner = value.written.substr(1);
    if (!inner.empty() && inner.back() == value.written.front()) inner.remove_suffix(1);
    return inner;
}

CutName cut(CutName::Reason reason, const ValueText& name, std::string_view meant) {
    return {reason, std::string(meant), place_from(name, meant.size())};
}

// The record's text from the name's start: what is taken for a cut at a blank when it names a
// file though the name read does not. The candidates end at each later word of the record, up
// to a quoted one.
std::optional<std::string_view> name_cut_at_blank(
    const ValueText& name, const std::function<bool(const std::string&)>& exists) {
    if (exists(std::string(name.written))) return std::nullopt;
    const std::string_view from_name(name.written.data(), name.written.size() + name.after.size());
    std::size_t at = name.written.size();
    while (at < from_name.size()) {
        while (at < from_name.size() && is_blank(from_name[at]))
            ++at;
        if (at == from_name.size() || is_delimiter(from_name[at])) break;
        while (at < from_name.size() && !is_blank(from_name[at]))
            ++at;
        const std::string_view candidate = from_name.substr(0, at);
        if (exists(std::string(candidate))) return candidate;
    }
    return std::nullopt;
}

}  // namespace

std::vector<ValueText> step_values(const StepLog& log, const StepEntry& entry) {
    std::vector<ValueText> texts;
    for (std::size_t k = 0; k < entry.value_count; ++k) {
        const SeenValue& seen = log.values[entry.first_value + k];
        const std::string_view record = log.record(seen.record);
        const std::size_t first = std::min(seen.first, record.size());
        std::size_t end = record.size();
        if (seen.ended && seen.end_record == seen.record) {
            end = std::max(first, std::min(seen.end, record.size()));
        } else if (!seen.ended) {
            end = first;
            while (end < record.size() && !is_space(record[end]) && record[end] != ',' &&
                   record[end] != '/')
                ++end;
        }
        ValueText text;
        text.item_number = seen.item_number;
        text.written = record.substr(first, end - first);
        text.after = record.substr(end);
        text.place = {seen.record, static_cast<std::int64_t>(first) + 1,
                      static_cast<std::int64_t>(std::max(end, first + 1))};
        text.quoted = !text.written.empty() && is_delimiter(text.written.front());
        text.stored = seen.ended && seen.stored;
        texts.push_back(text);
    }
    return texts;
}

std::optional<ValueText> decimal_comma(const std::vector<ValueText>& values,
                                       const std::vector<bool>& numeric_items, bool step_failed) {
    if (values.empty()) return std::nullopt;
    std::string_view rest = values.back().after;
    while (!rest.empty() && is_blank(rest.front()))
        rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == ',') rest.remove_prefix(1);
    while (!rest.empty() && is_blank(rest.front()))
        rest.remove_prefix(1);
    const bool left_over = values.back().stored && begins_like_number(rest);
    if (!step_failed && !left_over) return std::nullopt;
    for (const ValueText& value : values) {
        const auto item = static_cast<std::size_t>(value.item_number - 1);
        if (item >= numeric_items.size() || !numeric_items[item] || value.quoted ||
            !is_plain_integer(value.written))
            continue;
        const std::string_view after = value.after;
        if (after.size() < 2 || after[0] != ',' || !is_digit(after[1])) continue;
        std::size_t digits = 1;
        while (digits < after.size() && is_digit(after[digits]))
            ++digits;
        ValueText comma = value;
        comma.written = std::string_view(value.written.data(), value.written.size() + digits);
        comma.after = after.substr(digits);
        comma.place = place_from(value, comma.written.size());
        return comma;
    }
    return std::nullopt;
}

std::optional<CutName> cut_name(const ValueText& name, std::size_t declared_length,
                                const std::function<bool(const std::string&)>& exists) {
    const std::string_view from_name(name.written.data(), name.written.size() + name.after.size());
    if (!name.stored && !from_name.empty() && from_name.front() == '/') {
        return cut(CutName::Reason::leading_slash, name, up_to_blank(from_name));
    }
    if (!name.stored) return std::nullopt;
    const char after = name.after.empty() ? '\n' : name.after.front();
    if (!name.quoted && after == '/') {
        return cut(CutName::Reason::slash, name, up_to_blank(from_name));
    }
    if (!name.quoted && after == ',' && name.after.size() > 1 && goes_on_a_name(name.after[1])) {
        return cut(CutName::Reason::comma, name, up_to_blank(from_name));
    }
    if (stored_length(name) > declared_length) {
        return CutName{CutName::Reason::length, std::string(inner_text(name)),
                       place_from(name, name.written.size())};
    }
    if (!name.quoted && is_blank(after)) {
        if (const auto meant = name_cut_at_blank(name, exists)) {
            return cut(CutName::Reason::blank, name, *meant);
        }
    }
    return std::nullopt;
}

std::size_t stored_length(const ValueText& value) {
    if (!value.quoted) return value.written.size();
    const char delimiter = value.written.front();
    const std::string_view inner = inner_text(value);
    std::size_t length = 0;
    for (std::size_t i = 0; i < inner.size(); ++i, ++length) {
        if (inner[i] == delimiter) ++i;  // a doubled delimiter stands for one
    }
    return length;
}

int written_digits(std::string_view word) {
    if (!word.empty() && is_sign(word.front())) word.remove_prefix(1);
    std::string digits;
    bool point = false;
    std::size_t i = 0;
    for (; i < word.size(); ++i) {
        const char c = word[i];
        if (is_digit(c)) {
            digits += c;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits.empty()) return 0;
    if (i < word.size()) {
        // Only an exponent may follow: a letter, an optional sign, one or more digits.
        const char letter = word[i];
        if (letter != 'e' && letter != 'E' && letter != 'd' && letter != 'D') return 0;
        std::string_view exponent = word.substr(i + 1);
        if (!exponent.empty() && is_sign(exponent.front())) exponent.remove_prefix(1);
        if (!is_plain_integer(exponent)) return 0;
    }
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    const std::size_t last = digits.find_last_not_of('0');
    return static_cast<int>(last - first + 1);
}

}  // namespace fluxcal::check
