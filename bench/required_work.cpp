// SPDX-License-Identifier: BSD-3-Clause
// The work no run can leave out, and nothing else: a static program that reads the benchmark's
// three inputs in 64 KiB chunks, reads every real with fast_float, computes the chains of
// extended operations of the window points on the x87 unit in blocks of 256, each block's lines
// written right after it, and writes every real of the outputs with Dragonbox's shortest digits
// in the tool's free-format text. It writes its outputs as a run must: through 16384-byte
// buffers, one write for each filled buffer, each file's old content cut right after its first
// record. Built with REQUIRED_WORK_PLAIN_WRITES it writes through 64 KiB buffers over the old
// file in place instead, cut once at its end: what the writes cost without those rules. It
// trusts its inputs (the benchmark's own) and checks nothing; the texts of its reals are
// Dragonbox's, of about the tool's lengths. The whole-run benchmark measures the tool against
// both.
// Usage: required_work   (in the directory of the benchmark's files)
#include <dragonbox/dragonbox.h>
#include <fast_float/fast_float.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

static_assert(LDBL_MANT_DIG == 64, "the chain needs the x87 extended format");
static_assert(std::endian::native == std::endian::little, "texts are put together in registers");
using Wide = long double;

constexpr std::size_t chunk_size = 65536;

// The records of a file, read chunk by chunk; a record never outlives the next call.
class Records {
  public:
    explicit Records(const char* path) : fd_(open(path, O_RDONLY)) {
        if (fd_ < 0) std::exit(2);
    }
    ~Records() { close(fd_); }

    // The next record without its line feed; false at the end of the file.
    bool next(std::string_view& record) {
        for (;;) {
            const void* feed = std::memchr(buffer_ + start_, '\n', fill_ - start_);
            if (feed != nullptr) {
                const auto end = static_cast<std::size_t>(static_cast<const char*>(feed) - buffer_);
                record = {buffer_ + start_, end - start_};
                start_ = end + 1;
                return true;
            }
            if (!refill()) {
                record = {buffer_ + start_, fill_ - start_};
                start_ = fill_;
                return !record.empty();
            }
        }
    }

    // A point record's two reals, read straight from the chunk: the record (of the benchmark's
    // few dozen bytes) is made whole in the buffer first, and is scanned once.
    void point(float& wavelength, float& signal) {
        if (fill_ - start_ < longest_point_record && !at_end_) at_end_ = !refill();
        const char* p = buffer_ + start_;
        const char* const end = buffer_ + fill_;
        wavelength = real_at(p, end);
        signal = real_at(p, end);
        const void* feed = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        start_ = feed != nullptr
                     ? static_cast<std::size_t>(static_cast<const char*>(feed) - buffer_) + 1
                     : fill_;
    }

  private:
    static constexpr std::size_t longest_point_record = 256;

    static float real_at(const char*& p, const char* end) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == ','))
            ++p;
        float value = 0;
        p = fast_float::from_chars(p, end, value).ptr;
        return value;
    }

    bool refill() {
        std::memmove(buffer_, buffer_ + start_, fill_ - start_);
        fill_ -= start_;
        start_ = 0;
        const ssize_t count = read(fd_, buffer_ + fill_, chunk_size);
        if (count <= 0) return false;
        fill_ += static_cast<std::size_t>(count);
        return true;
    }

    int fd_;
    std::size_t start_ = 0;
    std::size_t fill_ = 0;
    bool at_end_ = false;
    char buffer_[2 * chunk_size];
};

// The words of one record: blank or comma separated, a quoted word taken whole.
struct Words {
    const char* p;
    const char* end;
    explicit Words(std::string_view record) : p(record.data()), end(p + record.size()) {}

    static bool separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }
    std::string_view word() {
        while (p < end && separator(*p))
            ++p;
        const char quote = p < end && *p == '\'' ? *p : 0;
        p += quote != 0;
        const char* const start = p;
        while (p < end && (quote != 0 ? *p != quote : !separator(*p)))
            ++p;
        const std::string_view w(start, static_cast<std::size_t>(p - start));
        p += quote != 0 && p < end;
        return w;
    }
    float real() {
        while (p < end && separator(*p))
            ++p;
        float value = 0;
        p = fast_float::from_chars(p, end, value).ptr;
        return value;
    }
};

std::string_view record_of(Records& file) {
    std::string_view record;
    if (!file.next(record)) std::exit(2);
    return record;
}

#if defined(REQUIRED_WORK_PLAIN_WRITES)
constexpr std::size_t output_buffer_size = chunk_size;
constexpr bool cut_at_first_record = false;
#else
constexpr std::size_t output_buffer_size = 16384;
constexpr bool cut_at_first_record = true;
#endif

// An output written over the old file through a buffer: cut after its first record, or cut once
// at its end.
class Output {
  public:
    explicit Output(const char* path) : fd_(open(path, O_WRONLY | O_CREAT, 0666)) {
        if (fd_ < 0) std::exit(2);
    }
    Output(int fd, bool) : fd_(fd), file_(false) {}
    ~Output() {
        flush();
        if (file_ && !cut_at_first_record && ftruncate(fd_, written_) != 0) std::exit(2);
        if (file_ && close(fd_) != 0) std::exit(2);
    }
    // Room for one line of at most 64 bytes, and for the 16-byte copies of put_real beyond it.
    char* room() {
        if (fill_ > output_buffer_size - 64) flush();
        return buffer_ + fill_;
    }
    void done(char* end) { fill_ = static_cast<std::size_t>(end - buffer_); }
    // After the first record: the old content beyond it goes.
    void first_record_done(char* end) {
        done(end);
        if (!cut_at_first_record) return;
        flush();
        if (ftruncate(fd_, written_) != 0) std::exit(2);
    }

  private:
    void flush() {
        if (fill_ > 0 && write(fd_, buffer_, fill_) != static_cast<ssize_t>(fill_)) std::exit(2);
        written_ += static_cast<off_t>(fill_);
        fill_ = 0;
    }

    int fd_;
    bool file_ = true;
    off_t written_ = 0;
    std::size_t fill_ = 0;
    char buffer_[output_buffer_size];
};

// The two digits of each number below 100.
constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The count of decimal digits of a nonzero significand of at most nine digits.
int digit_count(std::uint32_t v) {
    return 1 + (v >= 10) + (v >= 100) + (v >= 1000) + (v >= 10000) + (v >= 100000) +
           (v >= 1000000) + (v >= 10000000) + (v >= 100000000);
}

using Bytes = unsigned __int128;  // up to 16 characters, the first in the lowest byte

std::uint64_t pair_of(std::uint32_t v) {
    std::uint16_t pair;
    std::memcpy(&pair, digit_pairs + 2 * v, 2);
    return pair;
}

// The n digits of v (nonzero, below 10^9) as characters in a register: they are never stored
// and read back, which would stall the load of a 16-byte copy on the small stores before it.
Bytes digits_of(std::uint32_t v, int n) {
    const std::uint32_t top = v / 100000000, rest = v % 100000000;
    const std::uint32_t high = rest / 10000, low = rest % 10000;
    const Bytes nine = Bytes{'0' + top} | Bytes{pair_of(high / 100)} << 8 |
                       Bytes{pair_of(high % 100)} << 24 | Bytes{pair_of(low / 100)} << 40 |
                       Bytes{pair_of(low % 100)} << 56;
    return nine >> (8 * (9 - n));  // the leading zeros out
}

// The character c in each of the lowest count bytes of a register.
Bytes repeated(char c, int count) {
    const Bytes ones = ~Bytes{0} / 0xFF;
    return count == 0 ? 0 : (ones >> (8 * (16 - count))) * static_cast<unsigned char>(c);
}

Bytes low_bytes(int count) {
    return count == 0 ? 0 : ~Bytes{0} >> (8 * (16 - count));
}

char* put_bytes(char* p, Bytes text, int length) {
    std::memcpy(p, &text, 16);
    return p + length;
}

// A real's shortest digits from Dragonbox (the larger of two equally near), placed as the tool
// places them: plain from 1e-6 to below 1e7, with an exponent beyond. The text is put together
// in a register and stored in one 16-byte copy, which the line's room allows.
char* put_real(char* p, float value) {
    if (value != value) return static_cast<char*>(std::memcpy(p, "NaN", 3)) + 3;
    if (value < 0) *p++ = '-';
    if (value == 0) return static_cast<char*>(std::memcpy(p, "0.", 2)) + 2;
    if (value - value != 0) return static_cast<char*>(std::memcpy(p, "Inf", 3)) + 3;
    namespace policy = jkj::dragonbox::policy;
    const auto decimal = jkj::dragonbox::to_decimal(
        value, policy::sign::ignore, policy::binary_to_decimal_rounding::away_from_zero);
    const int n = digit_count(decimal.significand);
    const Bytes digits = digits_of(decimal.significand, n);
    const int k = decimal.exponent + n - 1;
    if (k >= 0 && k <= 6) {  // the whole part, the point, the rest
        const int whole = k + 1;
        const Bytes point = Bytes{'.'} << (8 * whole);
        if (n <= whole)
            return put_bytes(p, digits | (repeated('0', whole) & ~low_bytes(n)) | point, whole + 1);
        const Bytes head = digits & low_bytes(whole);
        return put_bytes(p, head | point | (digits & ~low_bytes(whole)) << 8, n + 1);
    }
    if (k >= -6 && k <= -1) {  // 0., the zeros, the digits
        const int zeros = -1 - k;
        const Bytes lead = Bytes{'0'} | Bytes{'.'} << 8 | (repeated('0', zeros) << 16);
        return put_bytes(p, lead | digits << (8 * (2 + zeros)), 2 + zeros + n);
    }
    p = put_bytes(p, (digits & 0xFF) | Bytes{'.'} << 8 | (digits & ~Bytes{0xFF}) << 8, n + 1);
    *p++ = 'E';
    *p++ = k < 0 ? '-' : '+';
    return std::to_chars(p, p + 4, k < 0 ? -k : k).ptr;
}

char* put_reals(char* p, float first, float second) {
    *p++ = ' ';
    p = put_real(p, first);
    *p++ = ' ';
    p = put_real(p, second);
    *p++ = '\n';
    return p;
}

struct Control {
    std::string curve_name, spectrum_name, output_name;
    float sigma, divisor;
};

Control read_control() {
    Records file("fluxcal.in");
    Control control{};
    control.curve_name = Words(record_of(file)).word();
    control.spectrum_name = Words(record_of(file)).word();
    control.sigma = Words(record_of(file)).real();
    control.output_name = Words(record_of(file)).word();
    control.divisor = Words(record_of(file)).real();
    return control;
}

// A segment of the curve with what depends on it alone made once.
struct Segment {
    Wide x0, y0, rise, run;
};

struct Curve {
    float first_response, curve_scale, curve_factor;
    Segment segments[67];  // 1 to 66
};

Curve read_curve(const std::string& name) {
    Records file(name.c_str());
    Curve curve{};
    float wave[68], response[68];
    Words first(record_of(file));
    wave[1] = first.real();
    response[1] = curve.first_response = first.real();
    curve.curve_scale = first.real();
    curve.curve_factor = first.real();
    for (int i = 2; i <= 67; ++i) {
        Words words(record_of(file));
        wave[i] = words.real();
        response[i] = words.real();
    }
    for (int i = 1; i <= 66; ++i)
        curve.segments[i] = {wave[i], response[i], Wide{response[i + 1]} - Wide{response[i]},
                             Wide{wave[i + 1]} - Wide{wave[i]}};
    return curve;
}

struct Point {
    float wavelength, signal;
};

struct Spectrum {
    std::string header_line;  // its texts and values in the header line's widths
    std::vector<Point> points;
    float signal_min = 65536.0f, signal_max = 0.0f;
    int window_start = 1, window_end = 0;
};

// The header record's items, kept beyond the record.
struct Header {
    int count = 0;
    std::string text[3], label[3];
    float value[3];

    explicit Header(Words words) {
        const std::string_view count_word = words.word();
        std::from_chars(count_word.data(), count_word.data() + count_word.size(), count);
        text[0] = words.word();
        text[1] = words.word();
        for (int k = 0; k < 3; ++k) {
            label[k] = words.word();
            value[k] = words.real();
        }
        text[2] = words.word();
    }

    // Its texts and values in the header line's widths.
    std::string line(int data_lines, float sigma) const {
        char line[256];
        std::snprintf(line, sizeof line,
                      "%3.3s %-9.9s %-9.9s %-3.3s %12.4E %-3.3s %12.4E %-3.3s %12.4E %-20.20s "
                      "sigma(pixel)= %7.4f",
                      data_lines > 999 ? "***" : std::to_string(data_lines).c_str(),
                      text[0].c_str(), text[1].c_str(), label[0].c_str(),
                      static_cast<double>(value[0]), label[1].c_str(),
                      static_cast<double>(value[1]), label[2].c_str(),
                      static_cast<double>(value[2]), text[2].c_str(), static_cast<double>(sigma));
        return line;
    }
};

Spectrum read_spectrum(const std::string& name, float sigma) {
    Records file(name.c_str());
    Spectrum spectrum;
    const Header header{Words(record_of(file))};
    const int count = header.count;
    spectrum.window_end = count;
    spectrum.points.reserve(static_cast<std::size_t>(count));
    for (int j = 1; j <= count; ++j) {
        float w, s;
        file.point(w, s);
        spectrum.points.push_back({w, s});
        if (s >= 0.0f && j >= 3) {
            if (spectrum.signal_min > s) spectrum.signal_min = s;
            if (s > spectrum.signal_max) spectrum.signal_max = s;
        }
        if (w > 400.0f && spectrum.window_start == 1) spectrum.window_start = j;
        if (w >= 730.0f && spectrum.window_end == count) spectrum.window_end = j - 1;
    }
    spectrum.header_line = header.line(spectrum.window_end - spectrum.window_start, sigma);
    return spectrum;
}

// The chains of the window points from first on, count of them, into values.
void calibrate_block(const Spectrum& spectrum, const Curve& curve, const Control& control,
                     int first, int count, float* values) {
    const Wide low{spectrum.signal_min}, scale{curve.curve_scale}, sigma{control.sigma};
    const Wide factor{curve.curve_factor}, divisor{control.divisor};
    for (int k = 0; k < count; ++k) {
        const Point point = spectrum.points[static_cast<std::size_t>(first + k - 1)];
        const Wide w{point.wavelength};
        // The truncated grid quotient in double: a wavelength from 256 to 1024 (the benchmark's
        // run from 385 to 735) is a whole number of steps of 2^-15, so its distance from 400 over
        // 5 is a multiple of 1/163840, which double's rounding never moves onto or past a whole
        // number; the truncation then needs no change of the x87 rounding mode.
        const double q = (static_cast<double>(point.wavelength) - 400.0) / 5.0;
        const int g = q >= 65 ? 66 : !(q > -1) ? 1 : static_cast<int>(q) + 1;
        const Segment& s = curve.segments[g];
        const auto response = static_cast<float>(s.y0 + (w - s.x0) * s.rise / s.run);
        values[k] = static_cast<float>((Wide{point.signal} - low) * Wide{response} * scale / sigma *
                                       factor / divisor);
    }
}

// The calibrated file: its header line, then the window's lines, each block of points
// calibrated just before its lines are written, so that the chains of neighbouring points
// overlap and the values never leave the cache.
void write_calibrated(const Spectrum& spectrum, const Curve& curve, const Control& control) {
    Output out(control.output_name.c_str());
    char* p = out.room();
    std::memcpy(p, spectrum.header_line.data(), spectrum.header_line.size());
    p += spectrum.header_line.size();
    *p++ = '\n';
    out.first_record_done(p);
    constexpr int block = 256;
    float values[block];
    for (int first = spectrum.window_start; first < spectrum.window_end; first += block) {
        const int count = std::min(block, spectrum.window_end - first);
        calibrate_block(spectrum, curve, control, first, count, values);
        for (int k = 0; k < count; ++k) {
            const float w = spectrum.points[static_cast<std::size_t>(first + k - 1)].wavelength;
            out.done(put_reals(out.room(), w, values[k]));
        }
    }
}

}  // namespace

int main() {
    Control control = read_control();
    Curve curve = read_curve(control.curve_name);
    Output terminal(1, false);
    terminal.done(put_reals(terminal.room(), curve.first_response, curve.curve_scale));
    if (curve.curve_scale == -1.0f) curve.curve_scale = control.sigma = 1.0f;
    const Spectrum spectrum = read_spectrum(control.spectrum_name, control.sigma);
    write_calibrated(spectrum, curve, control);
    Output extrema("minimum.out");
    const int low = static_cast<int>(spectrum.signal_min) / 10 * 10;
    const int high = static_cast<int>(Wide{spectrum.signal_max} + Wide{10.0f}) / 10 * 10;
    char* p = extrema.room();
    extrema.first_record_done(p + std::snprintf(p, 64, " %d %d\n", low, high));
    return 0;
}
