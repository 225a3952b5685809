// SPDX-License-Identifier: BSD-3-Clause
// The same work as a run, written plainly on the standard library: std::from_chars for the
// reals, long double for the correction, std::to_chars for the shortest digits. It reads the
// benchmark's files in one piece each and trusts them (no error handling), so it is the yardstick
// for the cost of each point rather than a second implementation of the tool.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A read error ends the loop just as the end of the file does, so only a failed open exits. The
// cursors and string views of main point into the returned string, which must outlive them.
std::string read_file(const std::string& path) {
    std::string bytes;
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) std::exit(2);
    char chunk[65536];
    ssize_t count;
    while ((count = read(fd, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<std::size_t>(count));
    close(fd);
    return bytes;
}

// Words of a record: blank or comma separated; a quoted word keeps its blanks.
struct Cursor {
    const char* p;
    const char* end;
    // The carriage return counts as a blank, so CRLF files read alike; the line feed does not,
    // which keeps word() from running into the next record.
    bool blank(char c) const { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }
    // At the end of a record the result is an empty word and the line feed stays unread, so
    // repeated calls give empty words until next_record() moves on. A quoted word loses both its
    // quotes.
    std::string_view word() {
        while (p < end && blank(*p))
            ++p;
        const char quote = p < end && (*p == '\'' || *p == '"') ? *p : 0;
        if (quote) ++p;
        const char* start = p;
        while (p < end && *p != '\n' && (quote ? *p != quote : !blank(*p)))
            ++p;
        std::string_view w(start, static_cast<std::size_t>(p - start));
        if (quote && p < end) ++p;
        return w;
    }
    // An empty or unreadable word gives 0, since from_chars leaves the value alone when it fails.
    float real() {
        const std::string_view w = word();
        float value = 0;
        std::from_chars(w.data(), w.data() + w.size(), value);
        return value;
    }
    void next_record() {
        // A last record without a line feed moves the cursor to the end, after which words are
        // empty and reals are 0.
        const void* feed = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        p = feed ? static_cast<const char*>(feed) + 1 : end;
    }
};

std::string padded(std::string_view text, std::size_t length) {
    std::string out(text.substr(0, length));
    out.resize(length, ' ');
    return out;
}

// The tool's free-format real from the shortest digits std::to_chars finds.
char* put_real(char* out, float value) {
    // NaN goes first because it fails all the ordered and equality tests below.
    if (value != value) return std::memcpy(out, "NaN", 3), out + 3;
    if (value == __builtin_inff()) return std::memcpy(out, "+Inf", 4), out + 4;
    if (value == -__builtin_inff()) return std::memcpy(out, "-Inf", 4), out + 4;
    // signbit also catches negative zero, which comes out as "-0.".
    if (std::signbit(value)) *out++ = '-', value = -value;
    if (value == 0) return std::memcpy(out, "0.", 2), out + 2;
    char text[32];
    char* const end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    // The shortest form of a float has at most 9 significant digits, so 16 places suffice. For
    // 656.3 the text is 6.563e+02, giving digits 6563, count 4 and exponent 2.
    char digits[16];
    int count = 0;
    const char* p = text;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') digits[count++] = *p;
    int exponent = 0;
    // from_chars accepts a minus sign but no plus, so the plus is stepped over.
    std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
    // Beyond six places either way the exponent form is used: 1.5e7 becomes 1.5E+7, and a single
    // digit keeps its point, as in 1.E-7.
    if (exponent < -6 || exponent > 6) {
        *out++ = digits[0];
        *out++ = '.';
        out = std::copy(digits + 1, digits + count, out);
        *out++ = 'E';
        *out++ = exponent < 0 ? '-' : '+';
        return std::to_chars(out, out + 4, exponent < 0 ? -exponent : exponent).ptr;
    }
    if (exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        // One zero fewer than the exponent's size: 0.00123 has exponent -3, so two zeros precede
        // 123.
        for (int i = -1; i > exponent; --i)
            *out++ = '0';
        return std::copy(digits, digits + count, out);
    }
    // Runs until both the integer part and the digits are used up, filling with zeros: 400 has the
    // one digit 4 and exponent 2, giving 400, and the line after the loop adds the closing point.
    for (int i = 0; i <= exponent || i < count; ++i) {
        if (i == exponent + 1) *out++ = '.';
        *out++ = i < count ? digits[i] : '0';
    }
    if (count <= exponent + 1) *out++ = '.';
    return out;
}

// An e12.4 field: 0.dddd and a two-digit exponent, the four digits those of %.3E.
std::string e12_4(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3E", static_cast<double>(value));
    const bool negative = text[0] == '-';
    const char* d = text + negative;
    // Moving the point before the first digit raises the exponent by one: 1200 prints as 1.200E+03
    // and becomes 0.1200E+04. Zero is kept apart so that its exponent stays 00.
    const int exponent = value == 0 ? 0 : std::atoi(std::strchr(d, 'E') + 1) + 1;
    char field[32];
    std::snprintf(field, sizeof field, "%s0.%c%c%c%cE%c%02d", negative ? "-" : "", d[0], d[2], d[3],
                  d[4], exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    std::snprintf(text, sizeof text, "%12s", field);
    return text;
}

// Callers take a pointer from room(), write there, and pass the new end to done(); bytes not
// passed to done() are not counted and would be overwritten.
class Output {
  public:
    explicit Output(const char* path) : fd_(open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666)) {}
    ~Output() {
        flush();
        close(fd_);
    }
    char* room() {
        // Leaves at least 64 bytes free, enough for a point's line, which stays under 40. The
        // longer header relies on being written first, into an empty buffer.
        if (fill_ > sizeof buffer_ - 64) flush();
        return buffer_ + fill_;
    }
    void done(char* end) { fill_ = static_cast<std::size_t>(end - buffer_); }
    void flush() {
        if (fill_ > 0 && write(fd_, buffer_, fill_) != static_cast<ssize_t>(fill_)) std::exit(2);
        fill_ = 0;
    }

  private:
    int fd_;
    std::size_t fill_ = 0;
    char buffer_[16384];
};

}  // namespace

int main() {
    using Extended = long double;
    const std::string control = read_file("fluxcal.in");
    Cursor c{control.data(), control.data() + control.size()};
    const std::string curve_name(c.word());
    c.next_record();
    const std::string spectrum_name(c.word());
    c.next_record();
    float sigma = c.real();
    c.next_record();
    const std::string output_name(c.word());
    c.next_record();
    const float divisor = c.real();

    const std::string curve_text = read_file(curve_name);
    Cursor k{curve_text.data(), curve_text.data() + curve_text.size()};
    // The comma operator reads the wavelength, drops it, and keeps the response after it.
    const float first_response = (k.real(), k.real());
    float curve_scale = k.real();
    const float curve_factor = k.real();
    {
        char line[64];
        char* end = line;
        *end++ = ' ';
        end = put_real(end, first_response);
        *end++ = ' ';
        end = put_real(end, curve_scale);
        *end++ = '\n';
        if (write(1, line, static_cast<std::size_t>(end - line)) < 0) return 2;
    }
    // Back to the start, because the first record is also the first knot of the curve.
    k = Cursor{curve_text.data(), curve_text.data() + curve_text.size()};
    // Indexed from 1 to 67, with place 0 unused, so segment g lies between knots g and g + 1.
    float wave[68], response[68];
    for (int i = 1; i <= 67; ++i) {
        wave[i] = k.real();
        response[i] = k.real();
        k.next_record();
    }
    // Must follow the terminal line above, which shows the scale as read. With both set to 1,
    // neither changes the calibrated values.
    if (curve_scale == -1.0f) curve_scale = sigma = 1.0f;

    const std::string spectrum_text = read_file(spectrum_name);
    Cursor s{spectrum_text.data(), spectrum_text.data() + spectrum_text.size()};
    int count = 0;
    const std::string_view count_word = s.word();
    std::from_chars(count_word.data(), count_word.data() + count_word.size(), count);
    const std::string text_1 = padded(s.word(), 9);
    const std::string text_2 = padded(s.word(), 9);
    float values[3];
    const std::string label_1 = padded(s.word(), 3);
    values[0] = s.real();
    const std::string label_2 = padded(s.word(), 3);
    values[1] = s.real();
    const std::string label_3 = padded(s.word(), 3);
    values[2] = s.real();
    const std::string text_3 = padded(s.word(), 20);
    s.next_record();
    std::vector<float> wavelengths(count > 0 ? count : 0), signals(count > 0 ? count : 0);
    // The first two points, negative signals and NaN do not enter the extremes. If no signal
    // qualifies, these starting values remain.
    float signal_min = 65536.0f, signal_max = 0.0f;
    int window_start = 1, window_end = count;
    for (int j = 1; j <= count; ++j) {
        const float w = s.real();
        const float v = s.real();
        s.next_record();
        wavelengths[j - 1] = w;
        signals[j - 1] = v;
        if (v >= 0.0f) {
            if (signal_min > v && j >= 3) signal_min = v;
            if (v > signal_max && j >= 3) signal_max = v;
        }
        // The value 1 also means "not found yet", so a spectrum whose first two points both lie
        // above 400 starts its window at 2. Likewise window_end equal to count means that 730 has
        // not been reached.
        if (w > 400.0f && window_start == 1) window_start = j;
        if (w >= 730.0f && window_end == count) window_end = j - 1;
    }

    {
        Output out(output_name.c_str());
        char header[256];
        // The point at window_end is itself left out, matching the loop below.
        const int lines = window_end - window_start;
        char count_text[16];
        std::snprintf(count_text, sizeof count_text, "%3d", lines);
        const std::string count_field = lines > 999 || lines < -99 ? "***" : count_text;
        char sigma_text[32];
        std::snprintf(sigma_text, sizeof sigma_text, "%7.4f", static_cast<double>(sigma));
        const int length =
            std::snprintf(header, sizeof header, "%s %s %s %s %s %s %s %s %s %s sigma(pixel)= %s\n",
                          count_field.c_str(), text_1.c_str(), text_2.c_str(), label_1.c_str(),
                          e12_4(values[0]).c_str(), label_2.c_str(), e12_4(values[1]).c_str(),
                          label_3.c_str(), e12_4(values[2]).c_str(), text_3.c_str(), sigma_text);
        char* room = out.room();
        std::memcpy(room, header, static_cast<std::size_t>(length));
        out.done(room + length);
        for (int i = window_start; i < window_end; ++i) {
            const float w = wavelengths[i - 1];
            const Extended q = (Extended{w} - Extended{400.0f}) / Extended{5.0};
            // The tests come before the cast so that only a quotient between -1 and 65 is
            // converted; NaN fails q > -1 and takes segment 1. A wavelength of 656.3 gives 51.26,
            // hence segment 52. Wavelengths outside the curve extend its first or last segment.
            int g = q >= 65 ? 66 : !(q > -1) ? 1 : static_cast<int>(q) + 1;
            const Extended t = Extended{response[g]} +
                               (Extended{w} - wave[g]) * (Extended{response[g + 1]} - response[g]) /
                                   (Extended{wave[g + 1]} - wave[g]);
            // The response is rounded to float before it enters the product, which is then carried
            // in extended precision and rounded once; regrouping either expression can change the
            // last digit.
            const float r = static_cast<float>(t);
            const float value = static_cast<float>((Extended{signals[i - 1]} - signal_min) * r *
                                                   curve_scale / sigma * curve_factor / divisor);
            char* p = out.room();
            *p++ = ' ';
            p = put_real(p, w);
            *p++ = ' ';
            p = put_real(p, value);
            *p++ = '\n';
            out.done(p);
        }
    }
    Output extrema("minimum.out");
    const Extended high = Extended{signal_max} + 10.0L;
    const int low = static_cast<int>(signal_min) / 10 * 10;
    // Division by ten drops the last digit: a maximum of 21998.7 gives 22008.7, then 22000. A sum
    // too large for int takes the lowest int cut to tens instead of an undefined conversion.
    const int top = high < 2147483648.0L ? static_cast<int>(high) / 10 * 10 : -2147483640;
    char* p = extrema.room();
    p += std::snprintf(p, 64, " %d %d\n", low, top);
    extrema.done(p);
    return 0;
}
