// One source line within the snippet's horizontal window, and the window itself.
#include <algorithm>

#include <fmt/format.h>

#include "yarl_annotate_snippets/draw.h"
#include "yarl_annotate_snippets/text.h"

namespace yarl::annotate_snippets {
namespace {

uint64_t saturating_sub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

}  // namespace

void compute_window(CodeWindow& win, uint64_t max_line_width) {
    // Large indentation is trimmed, keeping 16 columns of it.
    win.window_start = win.indent > 20 ? win.indent - 16 : 0;
    win.window_end = std::max(win.window_start, max_line_width);
    if (win.window_end - win.window_start <= win.code_width) return;
    if (win.labels_end >= win.indent && win.labels_end - win.indent <= win.code_width) {
        win.window_start = win.indent;
        win.window_end = win.indent + win.code_width;
    } else if (win.labels_end >= win.spans_start &&
               win.labels_end - win.spans_start <= win.code_width) {
        uint64_t pad = (win.code_width - (win.labels_end - win.spans_start)) / 2;
        win.window_start = saturating_sub(win.spans_start, pad);
        win.window_end = win.window_start + win.code_width;
    } else if (win.spans_end >= win.spans_start &&
               win.spans_end - win.spans_start <= win.code_width) {
        uint64_t pad = (win.code_width - (win.spans_end - win.spans_start)) / 5 * 2;
        win.window_start = saturating_sub(win.spans_start, pad);
        win.window_end = win.window_start + win.code_width;
    } else {
        win.window_start = win.spans_start;
        win.window_end = win.spans_end;
    }
}

uint64_t draw_source_line(const SnippetRenderer& r, StyledBuffer& buffer, std::string_view text,
                          uint64_t line_number, size_t row, uint64_t width_offset,
                          uint64_t code_offset, uint64_t w, const CodeWindow& win) {
    const uint64_t line_width = text_width(text);
    const uint64_t left0 = std::min(win.window_start, line_width);
    const uint64_t right = saturating_sub(line_width, win.window_start) <= win.code_width
                               ? line_width
                               : std::min(line_width, win.window_end);

    // Skip whole characters up to the window's left edge, then take what fits.
    size_t i = 0;
    uint64_t skipped = 0;
    while (i < text.size() && skipped < left0) {
        skipped += char_width(next_char(text, i));
    }
    const size_t taken_begin = i;
    const uint64_t room = right - left0;
    uint64_t taken_width = 0;
    while (i < text.size()) {
        size_t at = i;
        uint64_t cw = char_width(next_char(text, i));
        if (taken_width + cw > room) {
            i = at;
            break;
        }
        taken_width += cw;
    }
    std::string_view taken = text.substr(taken_begin, i - taken_begin);
    const uint64_t left = std::max(left0, skipped);

    const std::string_view placeholder = glyph::cut_indicator(r);
    const uint64_t pw = text_width(placeholder);

    uint64_t wt = 0;
    size_t bt = 0;
    if (win.window_start > 0) {
        while (bt < taken.size() && wt < pw) wt += char_width(next_char(taken, bt));
        buffer.put_str(row, code_offset, placeholder, CellStyle::LineNumber);
    }
    std::string_view code = taken.substr(bt);
    buffer.put_str(row, code_offset + wt, code, CellStyle::Quote);

    if (right < line_width) {
        // Characters from the end of the taken text until their width covers the placeholder.
        uint64_t width = 0;
        uint64_t ce = 0;
        size_t end = taken.size();
        while (end > 0 && width < pw) {
            size_t start = end - 1;
            while (start > 0 && (static_cast<unsigned char>(taken[start]) & 0xC0) == 0x80) --start;
            size_t j = start;
            width += char_width(next_char(taken, j));
            ++ce;
            end = start;
        }
        uint64_t n = 0;
        for (char b : code) n += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
        uint64_t column = saturating_sub(code_offset + wt + n, ce);
        buffer.put_str(row, column, placeholder, CellStyle::LineNumber);
    }

    std::string number = r.anonymize_line_numbers ? fmt::format("{:>{}}", "LL", w)
                                                   : fmt::format("{:>{}}", line_number, w);
    buffer.put_str(row, 0, number, CellStyle::LineNumber);
    buffer.put_char(row, width_offset - 2, glyph::margin_bar(r), CellStyle::LineNumber);
    return left;
}

}  // namespace yarl::annotate_snippets
