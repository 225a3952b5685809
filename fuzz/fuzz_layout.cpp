// SPDX-License-Identifier: BSD-3-Clause
// Edited output. An even first byte checks single fields against a model built on printf's
// exact rounding; an odd one parses an arbitrary layout and writes one edited step of items of
// the kinds its codes ask for into a file, checking the number of lines the pairing gives.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/run_start.h"
#include "files/step_locus.h"
#include "files/unit_operations.h"
#include "in_process_run.h"
#include "textout/edited_fields.h"
#include "textout/edited_output.h"
#include "textout/layout.h"
#include "textout/layout_walk.h"

namespace {

using namespace fluxcal;
using fluxcal::fuzzing::fail;

// Widths and digit counts the engine builds in full before fitting them; kept small until
// the digit strings are bounded by the width.
constexpr std::int64_t largest_field_parameter = 1000;
// Codes one pass through a layout may visit, and characters one pass may write: repetitions of
// codes that take no item are walked one by one.
constexpr std::int64_t largest_walk = 20000;
constexpr std::int64_t largest_pass_length = 100000;

// A cursor over the input, which it does not own. Reads past the end never fail: numbers are
// filled up with zero bytes and texts come out shorter, so every input, even an empty one, makes a
// usable case.
class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t word() {
        std::uint32_t w = 0;
        // The first byte ends up highest: 3F 80 00 00 gives 0x3F800000, which is 1.0 when taken as
        // a float.
        for (int i = 0; i < 4; ++i)
            w = w << 8 | byte();
        return w;
    }
    std::string text(std::size_t length) {
        std::string t;
        while (t.size() < length && at_ < size_)
            t += static_cast<char>(data_[at_++]);
        return t;
    }
    // Leaves the cursor where it is, so a caller that splits the rest needs a Bytes of its own to
    // read on.
    std::string_view rest() const {
        return {reinterpret_cast<const char*>(data_) + at_, size_ - at_};
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::string asterisks(std::int64_t width) {
    return std::string(static_cast<std::size_t>(width), '*');
}

std::string right_justified(const std::string& text, std::int64_t width) {
    // The width must be at least the text's length, or the unsigned subtraction wraps to a huge
    // count; callers compare the two first.
    return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

std::string special_text(float value) {
    // A NaN's sign bit is not shown, so this test comes before the one for the sign.
    if (std::isnan(value)) return "NaN";
    return std::signbit(value) ? "-Inf" : "+Inf";
}

std::string model_integer(std::int32_t value, std::int64_t width, std::optional<std::int64_t> m) {
    // Negated as unsigned, because the lowest value, -2147483648, has no positive counterpart in
    // 32 bits.
    const std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    std::string digits = std::to_string(magnitude);
    // Zero with a minimum of no digits is all blanks, and still one blank when the width is 0.
    if (m && *m == 0 && value == 0) return std::string(width == 0 ? 1 : width, ' ');
    // The zeros go in before the sign is added, so -7 with a minimum of 3 is "-007", and in a
    // width of 6 "  -007".
    if (m && static_cast<std::int64_t>(digits.size()) < *m)
        digits.insert(0, static_cast<std::size_t>(*m) - digits.size(), '0');
    const std::string text = (value < 0 ? "-" : "") + digits;
    if (width == 0) return text;
    if (static_cast<std::int64_t>(text.size()) > width) return asterisks(width);
    return right_justified(text, width);
}

// Exponent field: printf's %e rounds the exact binary value to nearest, ties to even.
std::string model_exponent(float value, std::int64_t width, std::int64_t digits) {
    std::string text;
    if (!std::isfinite(value)) {
        text = special_text(value);
        // The empty text tells check_fields to skip the comparison. It arises when the special
        // text is one character too long, such as "+Inf" in a width of 3 or "NaN" in a width of 2.
        if (width > 0 && static_cast<std::int64_t>(text.size()) == width + 1) return "";  // free
    } else {
        // No mantissa digit means asterisks whatever the value, and an empty text at width 0. This
        // also keeps digits - 1 below from going negative.
        if (digits == 0) return asterisks(width);
        const double magnitude = std::fabs(static_cast<double>(value));
        std::string mantissa(static_cast<std::size_t>(digits), '0');
        // Stays -1 for zero, so that the exponent shown, k + 1, is E+00.
        int k = -1;
        if (magnitude != 0.0) {
            std::vector<char> buffer(static_cast<std::size_t>(digits) + 16);
            std::snprintf(buffer.data(), buffer.size(), "%.*e", static_cast<int>(digits - 1),
                          magnitude);
            const std::string printed = buffer.data();
            mantissa = printed.substr(0, 1) + (digits > 1 ? printed.substr(2, digits - 1) : "");
            k = std::atoi(printed.c_str() + printed.find('e') + 1);
        }
        // printf puts one digit before the point and this form puts none, so the exponent is one
        // higher. 1234.6 with 3 digits prints as "1.23e+03", which makes mantissa "123", k = 3, p
        // = 4 and the text "0.123E+04".
        const int p = k + 1;
        char exponent[8];
        std::snprintf(exponent, sizeof exponent, "E%c%02d", p < 0 ? '-' : '+', std::abs(p));
        text = std::string(std::signbit(value) ? "-" : "") + "0." + mantissa + exponent;
    }
    const auto length = static_cast<std::int64_t>(text.size());
    if (width == 0) return text;
    if (length > width + 1) return asterisks(width);
    // A field one character short gives up the zero before the point: "0.123E+04" in a width of 8
    // becomes ".123E+04". The first '0' is that zero, since only a sign can precede it.
    if (length == width + 1) text.erase(text.find('0'), 1);
    return right_justified(text, width);
}

// The decimal exponent of a finite non-zero magnitude, from its exact expansion.
int decimal_exponent(double magnitude) {
    char buffer[200];
    // 160 decimals hold any float exactly, so no rounding can lift the exponent. The float just
    // below 1 gives -1 here, where a few digits would round it to 1.000e+00.
    std::snprintf(buffer, sizeof buffer, "%.160e", magnitude);
    return std::atoi(std::strchr(buffer, 'e') + 1);
}

std::string model_fixed(float value, std::int64_t width, std::int64_t digits) {
    std::string text;
    const bool negative = std::signbit(value);
    if (!std::isfinite(value)) {
        // Only a positive infinity in a width of exactly 3 loses its sign; a width of 4 has room
        // for "+Inf", and "-Inf" in 3 becomes asterisks below.
        text = std::isnan(value) || negative || width != 3 ? special_text(value) : "Inf";
    } else {
        const double magnitude = std::fabs(static_cast<double>(value));
        // Values that are certain not to fit leave early: 123.4 with 2 digits has exponent 2, and
        // 2 + 2 exceeds a width of 3. At width 0 the limit of 5000 is out of reach, as digits stop
        // at 1000 and a float's exponent at 38.
        if (magnitude != 0.0 && digits + decimal_exponent(magnitude) > (width == 0 ? 5000 : width))
            return asterisks(width);
        std::vector<char> buffer(static_cast<std::size_t>(digits) + 64);
        std::snprintf(buffer.data(), buffer.size(), "%.*f", static_cast<int>(digits), magnitude);
        std::string printed = buffer.data();
        // Half a unit of the last place rounds up below 10^-d, where printf takes the tie to even.
        if (digits == 0 && magnitude == 0.5) printed = "1";
        // printf writes no point when asked for no decimals, but the field keeps it: 3 is shown as
        // "3.".
        if (digits == 0) printed += '.';
        text = (negative ? "-" : "") + printed;
    }
    const auto length = static_cast<std::int64_t>(text.size());
    const std::size_t sign = negative ? 1 : 0;
    const bool zero_integer_part =
        text.size() > sign + 1 && text[sign] == '0' && text[sign + 1] == '.';
    if (width == 0) {
        // Width 0 asks for the shortest form, so 0.25 becomes ".25" and -0.25 becomes "-.25".
        if (zero_integer_part) text.erase(sign, 1);
        return text;
    }
    // A negative value that rounds to zero may lose its sign as well as the leading zero. -0.001
    // with 2 digits is "-0.00", and in a width of 3 it becomes ".00". With any other digit after
    // the point it falls through to asterisks.
    if (length == width + 2 && text.rfind("-0.", 0) == 0 &&
        text.find_first_not_of('0', 3) == std::string::npos) {
        return text.substr(2);
    }
    // One character too many costs only the leading zero, and the sign stays: "-0.25" in a width
    // of 4 is "-.25".
    if (length == width + 1 && zero_integer_part) {
        text.erase(sign, 1);
    } else if (length > width) {
        return asterisks(width);
    }
    return right_justified(text, width);
}

void expect_field(const std::string& what, const std::string& got, const std::string& want) {
    if (got != want) fail(what + " gives \"" + got + "\", expected \"" + want + "\"");
}

// Mostly small, so that widths and digit counts meet where the fitting rules change.
std::int64_t field_parameter(Bytes& in) {
    // 255 leads to a further word and the range 0 to 1000; the other bytes fold into 0 to 39.
    const std::uint8_t small = in.byte();
    if (small != 255) return small % 40;
    return in.word() % (largest_field_parameter + 1);
}

void check_fields(Bytes& in) {
    const std::uint32_t bits = in.word();
    const float value = std::bit_cast<float>(bits);
    const std::int64_t width = field_parameter(in);
    const std::int64_t digits = field_parameter(in);
    char shown[96];
    std::snprintf(shown, sizeof shown, "%08X w=%lld d=%lld", bits, static_cast<long long>(width),
                  static_cast<long long>(digits));
    const std::string e = model_exponent(value, width, digits);
    const bool free_case = !std::isfinite(value) && e.empty() && width > 0;
    if (!free_case)
        expect_field(std::string("E ") + shown, render_exponent_field(value, width, digits), e);
    expect_field(std::string("F ") + shown, render_fixed_field(value, width, digits),
                 model_fixed(value, width, digits));
    const auto integer = static_cast<std::int32_t>(bits);
    // Odd digit counts give a minimum of half their value, provided it fits a non-zero width. 9
    // gives 4 in a width of 6, but none in a width of 3.
    const std::optional<std::int64_t> minimum =
        (digits & 1) != 0 && (width == 0 || digits / 2 <= width) ? std::optional(digits / 2)
                                                                 : std::nullopt;
    expect_field(std::string("I ") + shown, render_integer_field(integer, width, minimum),
                 model_integer(integer, width, minimum));
    const std::string item = in.text(in.byte() % 40);
    // Moved into 1 to 60, so a width of 0 is not tried for text.
    const std::int64_t text_width = 1 + width % 60;
    const auto length = static_cast<std::int64_t>(item.size());
    // Text that is too long keeps its first characters: "ABCDE" in 3 is "ABC", while "AB" in 4 is
    // "  AB".
    expect_field("A", render_text_field(item, text_width),
                 text_width >= length ? right_justified(item, text_width)
                                      : item.substr(0, static_cast<std::size_t>(text_width)));
    expect_field("A alone", render_text_field(item, std::nullopt), item);
}

// What one pass through a list may cost, saturating; false when a code is beyond the caps.
struct PassCost {
    std::int64_t walk = 0;
    std::int64_t length = 0;
};

bool add_cost(const std::vector<LayoutCode>& codes, PassCost& cost) {
    for (const LayoutCode& code : codes) {
        // Cut to just over the cap, so the products below stay within 64 bits while a larger count
        // still fails.
        const std::int64_t repeat = std::min<std::int64_t>(code.repeat, largest_walk + 1);
        PassCost one;
        if (code.kind == LayoutCodeKind::group) {
            if (!add_cost(code.group, one)) return false;
            // The group itself counts as a visit, so repeating a group that holds nothing has its
            // cost too.
            one.walk += 1;
        } else {
            const std::int64_t w = code.width.value_or(0);
            const std::int64_t d = code.digits.value_or(0);
            if (w > largest_field_parameter || d > largest_field_parameter) return false;
            one.walk = 1;
            // An estimate on the high side for fields: width 10 with 3 digits counts as 67 + 256 =
            // 323 characters. 100 repeats make 32300 and pass; 400 would make 129200, are held at
            // 100001 and fail.
            one.length = code.kind == LayoutCodeKind::literal
                             ? static_cast<std::int64_t>(code.text.size())
                             : std::max(w, d + 64) + 256;
        }
        cost.walk = std::min(cost.walk + repeat * one.walk, largest_walk + 1);
        cost.length = std::min(cost.length + repeat * one.length, largest_pass_length + 1);
        if (cost.walk > largest_walk || cost.length > largest_pass_length) return false;
    }
    return true;
}

// write_edited_line takes a braced list; one instance per list length.
constexpr std::size_t most_items = 17;

template <std::size_t... Index>
void write_list(std::string_view layout, const std::vector<OutputItem>& items,
                std::index_sequence<Index...>) {
    // Expands to items[0], items[1] and so on, one for each index. Unit 27 is the one check_layout
    // opens, so the two numbers must change together.
    write_edited_line(27, layout, {items[Index]...});
}

template <std::size_t... Length>
void write_items(std::string_view layout, const std::vector<OutputItem>& items,
                 std::index_sequence<Length...>) {
    using Writer = void (*)(std::string_view, const std::vector<OutputItem>&);
    // Each entry is a function for one fixed length, and the number of items picks the entry at
    // run time. The size must therefore not exceed the last length in the table.
    static constexpr Writer writers[] = {[](std::string_view l, const std::vector<OutputItem>& i) {
        write_list(l, i, std::make_index_sequence<Length>());
    }...};
    writers[items.size()](layout, items);
}

void write_items(std::string_view layout, const std::vector<OutputItem>& items) {
    // One more than most_items, because length 0 needs an entry as well.
    write_items(layout, items, std::make_index_sequence<most_items + 1>());
}

const LayoutCode* next_field(LayoutWalk& walk) {
    // Codes that take no item are stepped over; null means the pass has ended.
    for (const LayoutCode* code = walk.next(); code != nullptr; code = walk.next())
        if (takes_item(code->kind)) return code;
    return nullptr;
}

void check_layout(Bytes& in) {
    const std::string_view rest = in.rest();
    // Without a line feed the whole rest is the layout, and the items are then built from zero
    // bytes. Both uses of cut + 1 below are held to the size so that the pointer does not leave
    // the input.
    const std::size_t cut = std::min(rest.find('\n'), rest.size());
    const std::string layout(rest.substr(0, cut));
    Bytes item_bytes(
        reinterpret_cast<const std::uint8_t*>(rest.data()) + std::min(cut + 1, rest.size()),
        rest.size() - std::min(cut + 1, rest.size()));
    const LayoutParse parsed = parse_layout(layout);
    PassCost cost;
    // A layout that does not parse goes on, since its error is checked after the run; only one
    // that costs too much is dropped.
    if (!parsed.error && !add_cost(parsed.layout.codes, cost)) return;

    // The items: each of the kind of the code that will take it, paired as the walk goes.
    const std::size_t item_count = item_bytes.byte() % most_items;
    std::vector<std::string> texts;
    // The items hold views into these strings. Growing the vector would move the strings and leave
    // views of short ones dangling, so room for the largest possible number is set aside first.
    texts.reserve(item_count);
    std::vector<OutputItem> items;
    std::size_t expected_lines = 1;
    bool exhausted = false;
    if (!parsed.error) {
        LayoutWalk walk(parsed.layout);
        const LayoutCode* code = next_field(walk);
        // If the first pass meets no code that takes an item, going round again cannot help, and
        // the first item already exhausts the layout.
        const bool pass_met_field = code != nullptr;
        for (std::size_t i = 0; i < item_count && !exhausted; ++i) {
            if (code == nullptr) {
                if (!pass_met_field) {
                    exhausted = true;
                    break;
                }
                // Codes have run out with an item still waiting, so a new line begins. Three items
                // for a layout of one integer field revert twice and give 3 lines; running out
                // after the last item adds none.
                ++expected_lines;
                walk.revert();
                code = next_field(walk);
                // The part the walk goes back to may itself hold no code that takes an item, even
                // though the first pass met one.
                if (code == nullptr) {
                    exhausted = true;
                    break;
                }
            }
            // Read for every item whatever its kind; for a text it only chooses a length of 0 to
            // 63.
            const std::uint32_t w = item_bytes.word();
            if (code->kind == LayoutCodeKind::integer_field) {
                items.emplace_back(static_cast<std::int32_t>(w));
            } else if (code->kind == LayoutCodeKind::text_field) {
                // A line feed in a text would add a line of its own to the file.
                texts.push_back(item_bytes.text(w % 64));
                std::replace(texts.back().begin(), texts.back().end(), '\n', ' ');
                items.emplace_back(std::string_view(texts.back()));
            } else {
                items.emplace_back(std::bit_cast<float>(w));
            }
            code = next_field(walk);
        }
        // The loop stopped before adding the item that found no code. It is added here so that the
        // write meets it and fails; its kind does not matter.
        if (exhausted) items.emplace_back(0.0f);
    }

    const std::string path = fuzzing::scratch_directory() + "/out.dat";
    // Starts the file empty, so that the lines counted later come from this run alone.
    fuzzing::write_scratch_file(path, "");
    const fuzzing::RunOutcome outcome = fuzzing::run_in_process([&] {
        set_step_locus("fluxcal", 79);
        open_unit(27, path);
        set_step_locus("fluxcal", 81);
        write_items(layout, items);
        end_step();
        stop();
    });
    const std::string written = fuzzing::read_scratch_file(path);
    if (parsed.error || exhausted) {
        if (outcome.status != 2)
            fail("a bad layout ended with status " + std::to_string(outcome.status));
        const std::string message = fuzzing::report_message(outcome.err);
        const std::string head =
            exhausted ? "Exhausted data descriptors in format" : parsed.error->message;
        // The line feed is part of the comparison, so the first line must equal the expected text
        // and not merely begin with it.
        if (message.rfind(head + "\n", 0) != 0) fail("layout message: " + message);
        return;
    }
    if (outcome.status != 0) fail("status " + std::to_string(outcome.status) + ": " + outcome.err);
    if (!outcome.err.empty()) fail("a step that succeeds wrote on standard error");
    const auto lines = static_cast<std::size_t>(std::count(written.begin(), written.end(), '\n'));
    // The last character is looked at only when the counts agree. At least one line is expected,
    // so the text is then not empty.
    if (lines != expected_lines || written.back() != '\n')
        fail(std::to_string(lines) + " lines where the pairing gives " +
             std::to_string(expected_lines));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    // The lowest bit picks the branch, and the chosen check reads on from the second byte. Empty
    // input reads as 0 and checks fields made of zeros.
    if ((in.byte() & 1) == 0) {
        check_fields(in);
    } else {
        check_layout(in);
    }
    return 0;
}
