// SPDX-License-Identifier: BSD-3-Clause
#include "cli/check/record_text.h"

namespace fluxcal::cli {

namespace {

// Splits the text of a read step into words at the reader's separators and judges from them
// whether a number or a file name was probably mistyped. input_words does the splitting;
// decimal_comma and cut_name build on it and use a word's offsets to look at the characters beside
// it. The words and the parts they return are views into the text passed in, so that text must
// outlive them. The remaining functions measure one word or sort filled records from blank ones.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}
// With the carriage return among the blanks, a line that ends in CR LF adds nothing to the last
// word of its record.
bool is_space(char c) {
    return is_blank(c) || c == '\n';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_sign(char c) {
    return c == '+' || c == '-';
}

// The end of a quoted value: just past its closing delimiter, or the end of the text.
std::size_t quoted_end(std::string_view text, std::size_t open) {
    const char delimiter = text[open];
    std::size_t i = open + 1;
    // In 'a''b' the pair at offsets 2 and 3 is stepped over as one, and the end is 6, just past
    // the quote at 5.
    while (i < text.size()) {
        if (text[i] != delimiter) {
            ++i;
        } else if (i + 1 < text.size() && text[i + 1] == delimiter) {
            i += 2;  // a doubled delimiter stands for one
        } else {
            return i + 1;
        }
    }
    return text.size();
}

// A quote inside an unquoted word, as in ab'c, is an ordinary character and does not end it.
std::size_t unquoted_end(std::string_view text, std::size_t begin) {
    std::size_t i = begin;
    while (i < text.size() && !is_space(text[i]) && text[i] != ',' && text[i] != '/')
        ++i;
    return i;
}

// Digits only, after an optional sign.
bool is_plain_integer(std::string_view word) {
    if (!word.empty() && is_sign(word.front())) word.remove_prefix(1);
    if (word.empty()) return false;
    for (const char c : word) {
        if (!is_digit(c)) return false;
    }
    return true;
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

// The text from begin up to the next blank or record end: the name as it was probably meant.
std::string_view up_to_blank(std::string_view text, std::size_t begin) {
    std::size_t end = begin;
    while (end < text.size() && !is_space(text[end]))
        ++end;
    return text.substr(begin, end - begin);
}

// meant is a copy that lasts on its own, while written goes on pointing into the text.
CutName cut(CutName::Reason reason, std::string_view written) {
    return {reason, std::string(written), written};
}

// A blank ends an unquoted name: it was cut short when the name read names no file but the
// text up to one of the following words of the record does.
std::optional<std::string_view> name_cut_at_blank(
    std::string_view text, const std::vector<InputWord>& words,
    const std::function<bool(const std::string&)>& exists) {
    const InputWord& name = words[0];
    if (exists(std::string(name.text))) return std::nullopt;
    // Without a line feed this is npos, the largest size, and the bound in the loop then lets
    // every word through.
    const std::size_t record_end = text.find('\n', name.end);
    for (std::size_t k = 1; k < words.size() && words[k].end <= record_end; ++k) {
        if (words[k].quoted) break;
        // The blanks between the words are part of the candidate: for "my curve.dat" the name read
        // is "my" and the first candidate is "my curve.dat".
        const std::string_view candidate = text.substr(name.begin, words[k].end - name.begin);
        if (exists(std::string(candidate))) return candidate;
    }
    return std::nullopt;
}

}  // namespace

// Commas are skipped like blanks, so "1,,2" gives two words with no empty one between them. A
// slash inside quotes belongs to the value and does not stop the scan.
std::vector<InputWord> input_words(std::string_view text) {
    std::vector<InputWord> words;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (is_space(c) || c == ',') {
            ++i;
        } else if (c == '/') {
            break;
        } else if (c == '\'' || c == '"') {
            const std::size_t end = quoted_end(text, i);
            // The first test keeps a lone opening quote at the very end of the text from passing
            // as its own closing one; the value is then empty.
            const std::size_t inner_end = end > i + 1 && text[end - 1] == c ? end - 1 : end;
            words.push_back({text.substr(i + 1, inner_end - (i + 1)), true, i, end});
            i = end;
        } else {
            const std::size_t end = unquoted_end(text, i);
            words.push_back({text.substr(i, end - i), false, i, end});
            i = end;
        }
    }
    return words;
}

// Pairs word k with item k. That holds only up to the first decimal comma, which makes two words
// of one number and shifts the rest, so the search ends there.
std::optional<std::string_view> decimal_comma(std::string_view text,
                                              const std::vector<bool>& numeric_items,
                                              bool step_failed) {
    const std::vector<InputWord> words = input_words(text);
    const std::size_t items = numeric_items.size();
    // For two numeric items "1,5 2" gives the words 1, 5 and 2. The third is left over and begins
    // like a number, which makes the comma suspect although the step succeeded.
    const bool left_over =
        words.size() > items && !words[items].quoted && begins_like_number(words[items].text);
    if (!step_failed && !left_over) return std::nullopt;
    for (std::size_t k = 0; k < items && k < words.size(); ++k) {
        const InputWord& word = words[k];
        if (!numeric_items[k] || word.quoted || !is_plain_integer(word.text)) continue;
        // The length test has to come first: it keeps the look at the character after the comma
        // inside the text.
        if (word.end + 1 >= text.size() || text[word.end] != ',' || !is_digit(text[word.end + 1])) {
            continue;
        }
        std::size_t end = word.end + 1;
        while (end < text.size() && is_digit(text[end]))
            ++end;
        return text.substr(word.begin, end - word.begin);
    }
    return std::nullopt;
}

// The tests on the text alone come before the one that calls exists, and the first that applies
// gives the reason: an overlong name with a slash right after it is reported as slash, not length.
std::optional<CutName> cut_name(std::string_view text, std::size_t declared_length,
                                const std::function<bool(const std::string&)>& exists) {
    text = first_filled_record(text);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return std::nullopt;
    // Has to be settled before the words are sought, since input_words stops at this slash and
    // returns none.
    if (text[first] == '/') return cut(CutName::Reason::leading_slash, up_to_blank(text, first));
    const std::vector<InputWord> words = input_words(text);
    // A record of commas alone is not blank, yet it has no words.
    if (words.empty()) return std::nullopt;
    const InputWord& name = words[0];
    // The end of the text counts as a record end, so a name that closes the text is not taken for
    // one cut by a blank.
    const char after = name.end < text.size() ? text[name.end] : '\n';
    if (!name.quoted && after == '/') {
        return cut(CutName::Reason::slash, up_to_blank(text, name.begin));
    }
    // In "a.dat, remark" a blank follows the comma and the name stands; "a,b.dat" is a cut, and
    // the whole of it is returned.
    if (!name.quoted && after == ',' && name.end + 1 < text.size() &&
        goes_on_a_name(text[name.end + 1])) {
        return cut(CutName::Reason::comma, up_to_blank(text, name.begin));
    }
    if (name.text.size() > declared_length) {
        return cut(CutName::Reason::length, name.text);
    }
    if (!name.quoted && is_blank(after)) {
        if (auto meant = name_cut_at_blank(text, words, exists)) {
            return cut(CutName::Reason::blank, *meant);
        }
    }
    return std::nullopt;
}

// Gathers the digits on both sides of the point and spans from the first to the last that is not
// 0: "0.0502" gives 00502 and the answer 3.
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
            // A second point ends up here too. It is no exponent letter, so "1.2.3" gives 0.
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
    // A written zero such as "0.00" has no significant digit.
    if (first == std::string::npos) return 0;
    const std::size_t last = digits.find_last_not_of('0');
    return static_cast<int>(last - first + 1);
}

// Blank records before the filled one stay in the result, so offsets into it are also offsets into
// the text given. A text of nothing but blanks comes back whole.
std::string_view first_filled_record(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        for (std::size_t i = start; i < end; ++i) {
            if (!is_space(text[i])) return text.substr(0, end);
        }
        start = end;
    }
    return text;
}

// A comma or a slash alone is enough, although input_words finds no word in such a text.
bool has_values(std::string_view text) {
    for (const char c : text) {
        if (!is_space(c)) return true;
    }
    return false;
}

// A record is counted at its line feed; a last record without one is added after the loop.
int filled_records(std::string_view text) {
    int count = 0;
    bool filled = false;
    for (const char c : text) {
        if (c == '\n') {
            count += filled ? 1 : 0;
            filled = false;
        } else if (!is_blank(c)) {
            filled = true;
        }
    }
    return count + (filled ? 1 : 0);
}

}  // namespace fluxcal::cli
