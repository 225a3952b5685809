// SPDX-License-Identifier: BSD-3-Clause
// The spectrum's section of the check: statements 56 to 77, and the scan of its points.
#include <algorithm>
#include <vector>

#include "check/record_text.h"
#include "check/run_steps.h"
#include "check/sections.h"
#include "files/error_kind.h"
#include "run/correction.h"
#include "run/step_table.h"
#include "textout/edited_fields.h"
#include "textout/free_format.h"

namespace fluxcal::check {

namespace {

// The significant digits an e12.4 field of the header line shows.
constexpr int header_field_digits = 4;

// The three header values: a label and a real each, the fifth, seventh and ninth items.
struct HeaderValue {
    // A view that does not own its text: it stays good only while the header it was trimmed from
    // lives.
    std::string_view label;
    float value;
    int item;  // the item's number in the header's read step
};

// A header word longer than its item is cut to the item's length in the header line.
void warn_cut_words(Findings& findings, const std::vector<ValueText>& values) {
    // The table entry is used without a null test, so statement 61 must stay in the step table.
    const RunStep& step = *find_run_step(61);
    for (const ValueText& value : values) {
        // Item numbers count from 1 and the table's items from 0, hence the minus one.
        const StepItem& item = step.items[static_cast<std::size_t>(value.item_number - 1)];
        // A null value leaves its item untouched, so there is nothing to cut.
        if (item.kind != StepItemKind::text || !value.stored) continue;
        // The comparison takes the length after the delimiters are gone: 'it''s' is 7 bytes in the
        // record but counts as 4, and fits an item of length 4.
        const std::size_t length = stored_length(value);
        if (length <= item.length) continue;
        const std::string_view text =
            value.quoted ? value.written.substr(1, value.written.size() - 2) : value.written;
        findings.warn("header-word-cut",
                      std::string(item.name) + " is written " + in_double_quotes(text) + ", " +
                          std::to_string(length) + " characters, but the run keeps its first " +
                          std::to_string(item.length) + ", " +
                          in_double_quotes(text.substr(0, item.length)),
                      value.place);
    }
}

// Expects a header step that succeeded. The values as read come from h, while their spelling in
// the file comes from the log's record text; the two are matched by item number.
void report_header(Findings& findings, const InputReading& reading, const SpectrumHeader& h,
                   const StepEntry& entry) {
    // The item numbers follow the list of the header's read step: the count is 1, the two texts
    // are 2 and 3, then label and value alternate from 4, which puts the values at 5, 7 and 9. A
    // change to that list must be made here too.
    const HeaderValue values[] = {{trimmed(h.label_1.view()), h.value_1, 5},
                                  {trimmed(h.label_2.view()), h.value_2, 7},
                                  {trimmed(h.label_3.view()), h.value_3, 9}};
    std::string line = "header: count " + integer_item_text(h.point_count) + "; " +
                       in_double_quotes(trimmed(h.header_text_1.view())) + ", " +
                       in_double_quotes(trimmed(h.header_text_2.view()));
    for (const HeaderValue& value : values) {
        line += "; " + std::string(value.label) + " " + real_text(value.value);
    }
    findings.fact(line + "; " + in_double_quotes(trimmed(h.header_text_3.view())));
    // These values hold views into the log's records, so they must not outlive the reading.
    const std::vector<ValueText> seen = step_values(reading.log(), entry);
    warn_cut_words(findings, seen);
    for (const HeaderValue& value : values) {
        // Searched by item number, not by position, and a null value does not match: nothing was
        // written whose digits could be lost.
        const auto written = std::find_if(seen.begin(), seen.end(), [&](const ValueText& text) {
            return text.item_number == value.item && text.stored && !text.quoted;
        });
        // A word that is not a plain decimal number has 0 digits and passes without a note.
        // "1200.0" has 2 and passes too; "2453748.5" has 8, of which four digits leave 2454, and
        // is noted.
        if (written == seen.end() || written_digits(written->written) <= header_field_digits)
            continue;
        const std::string field = render_exponent_field(value.value, 12, header_field_digits);
        findings.note("header-value-digits-shown",
                      std::string(value.label) + " is written " + std::string(written->written) +
                          ", and the header line's e12.4 field shows it as " +
                          std::string(field.substr(field.find_first_not_of(' '))) + ", with " +
                          std::to_string(header_field_digits) +
                          " significant digits; the run computes with the value as read",
                      written->place);
    }
}

struct Point {
    float wavelength;
    float signal;
};

// Compares each point with the one before it and stops at the first pair out of order, so a file
// sorted the other way gives one warning. For 500, 510, 505 it names point 3 after point 2. Fewer
// than two points give none.
void check_order(Findings& findings, const std::vector<Point>& points) {
    for (std::size_t k = 1; k < points.size(); ++k) {
        // Equal wavelengths go on to the warning, and so does a NaN, since any comparison with it
        // is false.
        if (points[k].wavelength > points[k - 1].wavelength) continue;
        findings.warn("wavelengths-not-increasing",
                      "the wavelengths do not increase: point " + std::to_string(k + 1) + " at " +
                          real_text(points[k].wavelength) + " follows point " + std::to_string(k) +
                          " at " + real_text(points[k - 1].wavelength) +
                          "; the window is taken in the order of the file");
        return;
    }
}

// The scan of the run over the points the header counts: the window and the extrema.
void report_scan(Findings& findings, const std::vector<Point>& points, std::int32_t point_count) {
    ScanResults scan{.window_end = point_count};
    for (std::size_t k = 0; k < points.size(); ++k) {
        scan_point(scan, static_cast<std::int32_t>(k + 1), points[k].wavelength, points[k].signal,
                   point_count);
    }
    // Widened before the subtraction, because the header may give a negative count and the
    // difference could then overflow 32 bits.
    const std::int64_t lines = std::int64_t{scan.window_end} - scan.window_start;
    if (lines > 0) {
        // window_start counts from 1 and window_end is the point after the window. A start of 3
        // and an end of 8 mean points 3 to 7, five lines, at indices 2 and 6.
        const auto first = static_cast<std::size_t>(scan.window_start - 1);
        const auto last = static_cast<std::size_t>(scan.window_end - 2);
        findings.fact("window: points " + std::to_string(scan.window_start) + " to " +
                      std::to_string(scan.window_end - 1) + ", wavelengths " +
                      real_text(points[first].wavelength) + " to " +
                      real_text(points[last].wavelength) + ": " + std::to_string(lines) +
                      " data lines" +
                      (lines > 999 ? "; the header line's three-column count shows ***" : ""));
    } else {
        findings.warn("empty-window",
                      "the correction window is empty: the output file gets its header line, "
                      "with the count " +
                          std::to_string(lines) + ", and no data line");
    }
    // Stated for an empty window as well.
    findings.fact("signal from point 3 on, 0 or more: smallest " + real_text(scan.signal_min) +
                  ", largest " + real_text(scan.signal_max) + "; minimum.out will read " +
                  in_double_quotes(free_line({integer_item_text(extrema_low(scan.signal_min)),
                                              integer_item_text(extrema_high(scan.signal_max))})));
}

// Compares texts because the reading hands out its failure as a message, not as a kind. It holds
// only as long as that message is exactly the text of the error kind.
bool is_end_of_file(const std::string& message) {
    return message == error_kind_text(static_cast<int>(ErrorKind::end_of_file));
}

}  // namespace

void check_spectrum(Findings& findings, const ControlSettings& control) {
    // The reading gets the name as the settings hold it; the trimmed form is for the findings.
    const std::string_view name = control.spectrum_file_name.view();
    findings.heading("Spectrum " + in_double_quotes(trimmed(name)));
    findings.about_file(trimmed(name));
    const InputReading reading(findings, name, 56, 61,
                               [name](StepLog& log) { read_spectrum_file(log, name); });
    if (!reading.was_read()) return;
    const StepEntry* failed = reading.failed_step();
    const StepLog& log = reading.log();
    // A failed open leaves one entry, so the count is tested before entry 1 is looked at. A failed
    // header leaves two, the second with its end still -1.
    if (log.count() < 2 || log.entries()[1].end < 0 || failed == nullptr) {
        reading.report_failure(findings);  // the open or the header, or no end at all
        return;
    }
    const SpectrumHeader& h = log.header;
    report_header(findings, reading, h, log.entries()[1]);
    warn_decimal_comma(findings, reading, log.entries()[1], false);

    // Past the header's count the reading went on until a step failed: the records it took
    // are the point records present; the run reads only those the count covers.
    const std::int64_t reads = std::max<std::int32_t>(h.point_count, 0);
    // Entry 0 is the open and entry 1 the header, so point 1 is entry 2.
    const StepEntry* first_point = log.entries() + 2;
    const StepEntry* end_of_points = log.entries() + log.count() - (failed != nullptr ? 1 : 0);
    const std::int64_t present = end_of_points - first_point;
    // With a count of 100 and 98 records, step 99 fails and the run would meet it. With 103
    // records, step 104 fails, which lies past the count, and the run is not touched by it.
    const bool run_fails = failed != nullptr && failed->index <= reads;
    // When the run fails, the count is blamed only if the file ended early; another error, such as
    // a bad number, is left to report_failure below. Otherwise the raw count is compared, not the
    // one raised to 0, so a negative count is reported too.
    if (run_fails ? is_end_of_file(reading.message()) : present != h.point_count) {
        findings.warn("point-count-differs",
                      "the header counts " + std::to_string(h.point_count) + " points, but " +
                          std::to_string(present) + " point records follow it" +
                          (run_fails ? "" : "; the run reads only as many as the header counts"));
    } else if (!run_fails) {
        findings.fact("points: " + std::to_string(present) +
                      " point records, as the header counts");
    }
    // One past the last record the run takes: 100 of 103 present, or 98 when the count is 100 and
    // 98 are there.
    const StepEntry* counted = first_point + std::min(present, reads);
    warn_decimal_commas(findings, reading, first_point, counted);
    // The order and the window are judged only for a run that gets through its points.
    if (run_fails) {
        reading.report_failure(findings);
        return;
    }
    // No counted step failed, so there are as many points here as the count says, or none for a
    // negative count. report_scan relies on this when it turns window bounds into indices.
    std::vector<Point> points;
    for (const StepEntry* entry = first_point; entry != counted; ++entry) {
        points.push_back({entry->values[0], entry->values[1]});
    }
    check_order(findings, points);
    report_scan(findings, points, h.point_count);
}

}  // namespace fluxcal::check
