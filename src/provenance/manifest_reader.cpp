// SPDX-License-Identifier: BSD-3-Clause
// The manifest's own JSON, read as JSON: objects, arrays, strings, integers, true, false and
// null, with blanks anywhere between them. Nothing else appears in a line the tool wrote.
#include "provenance/manifest_reader.h"

#include <charconv>
#include <map>
#include <memory>
#include <variant>

#include "files/json_text.h"

namespace fluxcal::provenance {

namespace {

struct Value;
using Object = std::map<std::string, Value>;
using Array = std::vector<Value>;

struct Null {};

struct Value {
    std::variant<Null, bool, std::int64_t, std::string, std::shared_ptr<Array>,
                 std::shared_ptr<Object>>
        data;
};

// Nesting deeper than this is refused: a manifest line is two levels deep.
constexpr int deepest = 16;

class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<Value> whole() {
        auto value = parse_value(0);
        skip_blanks();
        if (!value || at_ != text_.size()) return std::nullopt;
        return value;
    }

  private:
    void skip_blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\r' || text_[at_] == '\n'))
            ++at_;
    }

    bool take(char c) {
        skip_blanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    bool take_word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    std::optional<Value> parse_value(int depth) {
        if (depth > deepest) return std::nullopt;
        skip_blanks();
        if (at_ >= text_.size()) return std::nullopt;
        const char c = text_[at_];
        if (c == '{') return parse_object(depth);
        if (c == '[') return parse_array(depth);
        if (c == '"') {
            auto text = parse_string();
            if (!text) return std::nullopt;
            return Value{std::move(*text)};
        }
        if (take_word("null")) return Value{Null{}};
        if (take_word("true")) return Value{true};
        if (take_word("false")) return Value{false};
        return parse_integer();
    }

    std::optional<Value> parse_integer() {
        std::int64_t number = 0;
        const char* start = text_.data() + at_;
        const auto [end, error] = std::from_chars(start, text_.data() + text_.size(), number);
        if (error != std::errc{} || end == start) return std::nullopt;
        at_ += static_cast<std::size_t>(end - start);
        return Value{number};
    }

    std::optional<std::string> parse_string() {
        if (!take('"')) return std::nullopt;
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] != '"') {
            at_ += text_[at_] == '\\' ? 2 : 1;
        }
        if (at_ >= text_.size()) return std::nullopt;
        const std::string_view contents = text_.substr(start, at_ - start);
        ++at_;
        return bytes_of_json_string(contents);
    }

    std::optional<Value> parse_array(int depth) {
        take('[');
        auto array = std::make_shared<Array>();
        if (take(']')) return Value{array};
        do {
            auto item = parse_value(depth + 1);
            if (!item) return std::nullopt;
            array->push_back(std::move(*item));
        } while (take(','));
        if (!take(']')) return std::nullopt;
        return Value{array};
    }

    std::optional<Value> parse_object(int depth) {
        take('{');
        auto object = std::make_shared<Object>();
        if (take('}')) return Value{object};
        do {
            skip_blanks();
            auto key = parse_string();
            if (!key || !take(':')) return std::nullopt;
            auto item = parse_value(depth + 1);
            if (!item) return std::nullopt;
            (*object)[*key] = std::move(*item);
        } while (take(','));
        if (!take('}')) return std::nullopt;
        return Value{object};
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

template <typename T>
const T* field(const Object& object, const std::string& key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : std::get_if<T>(&found->second.data);
}

bool is_null(const Object& object, const std::string& key) {
    return field<Null>(object, key) != nullptr;
}

std::optional<RecordedFile> recorded_file(const Value& value) {
    const auto* entry = std::get_if<std::shared_ptr<Object>>(&value.data);
    if (entry == nullptr) return std::nullopt;
    const Object& object = **entry;
    const auto* name = field<std::string>(object, "name");
    const auto* role = field<std::string>(object, "role");
    const auto* size = field<std::int64_t>(object, "size");
    const auto* sha256 = field<std::string>(object, "sha256");
    if (name == nullptr || role == nullptr || (*role != "input" && *role != "output"))
        return std::nullopt;
    if ((size == nullptr && !is_null(object, "size")) ||
        (sha256 == nullptr && !is_null(object, "sha256")))
        return std::nullopt;
    RecordedFile file{*name, *role == "output", std::nullopt, std::nullopt};
    if (size != nullptr) file.size = *size;
    if (sha256 != nullptr) file.sha256 = *sha256;
    return file;
}

}  // namespace

std::optional<RecordedRun> read_manifest_line(std::string_view line) {
    const auto value = Parser(line).whole();
    if (!value) return std::nullopt;
    const auto* top = std::get_if<std::shared_ptr<Object>>(&value->data);
    if (top == nullptr) return std::nullopt;
    const Object& object = **top;
    const auto* directory = field<std::string>(object, "directory");
    const auto* status = field<std::int64_t>(object, "status");
    const auto* architecture = field<std::string>(object, "architecture");
    const auto* stdout_sha256 = field<std::string>(object, "stdout_sha256");
    const auto* files = field<std::shared_ptr<Array>>(object, "files");
    if (directory == nullptr || status == nullptr || architecture == nullptr ||
        stdout_sha256 == nullptr || files == nullptr)
        return std::nullopt;
    RecordedRun run{*directory, *status, *architecture, *stdout_sha256, {}};
    for (const Value& item : **files) {
        auto file = recorded_file(item);
        if (!file) return std::nullopt;
        run.files.push_back(std::move(*file));
    }
    return run;
}

}  // namespace fluxcal::provenance
