#include "yarl_diagnostics/fix_diff.h"

#include <fmt/format.h>

#include "orvik_platform/panic.h"
#include "ucd/ucd.h"
#include "yarl_diagnostics/line_diff.h"

namespace yarl::diagnostics {

namespace {

struct CellRange {
    std::optional<uint64_t> cell;
    TextRange range;
};

size_t decimal_digits(uint64_t value) {
    size_t digits = 1;
    while (value >= 10) value /= 10, ++digits;
    return digits;
}

// The number left-aligned in `width` columns, or `width` spaces.
std::string line_number_cell(size_t width, std::optional<uint64_t> number) {
    if (!number) return std::string(width, ' ');
    return fmt::format("{:<{}}", *number, width);
}

// A segment as the diff shows it: control characters as their pictures, the zero-width joiner
// removed and direction controls replaced, except for the run of line breaks that ends it, which
// is split off (`line_break`) and written after the styled text.
std::string visible(std::string_view segment, std::string_view& line_break) {
    size_t rest_end = segment.size();
    while (rest_end > 0 && (segment[rest_end - 1] == '\r' || segment[rest_end - 1] == '\n')) {
        --rest_end;
    }
    std::string_view rest = segment.substr(0, rest_end);
    line_break = segment.substr(rest_end);
    bool plain = true;
    for (char ch : rest) {
        unsigned char c = static_cast<unsigned char>(ch);
        if ((c <= 0x1F && c != '\t') || c == 0x7F || (c >= 0xE2 && c <= 0xEF)) {
            plain = false;
            break;
        }
    }
    if (plain) return std::string(rest);
    std::string out;
    out.reserve(rest.size());
    size_t i = 0;
    while (i < rest.size()) {
        size_t start = i;
        char32_t c = ucd::decode_utf8(rest, i);
        if (c == '\t' || c == '\n') {
            out += static_cast<char>(c);
        } else if (c <= 0x1F) {
            ucd::append_utf8(out, 0x2400 + c);
        } else if (c == 0x7F) {
            ucd::append_utf8(out, 0x2421);
        } else if (c == 0x200D) {
            // removed
        } else if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF) {
            ucd::append_utf8(out, 0xFFFD);
        } else {
            out.append(rest.substr(start, i - start));
        }
    }
    return out;
}

std::vector<CellRange> cell_ranges(const SourceView& source,
                                   std::optional<std::span<const CellRowStart>> notebook_index) {
    TextSize length = TextSize::of(source.text);
    if (!notebook_index) return {CellRange{std::nullopt, TextRange(TextSize(), length)}};
    std::vector<CellRange> ranges;
    // Numbering starts at the first code cell's own number (a notebook may begin with other
    // cells): a range for a cell number no code cell has would show an edit at offset 0 twice.
    uint64_t current = notebook_index->empty() ? 1 : notebook_index->front().cell;
    TextSize start;
    for (const CellRowStart& entry : *notebook_index) {
        if (entry.cell == current) continue;
        TextSize end = source.row_start(entry.first_row);
        ranges.push_back(CellRange{current, TextRange(start, end)});
        start = end;
        current = entry.cell;
    }
    ranges.push_back(CellRange{current, TextRange(start, length)});
    return ranges;
}

void append_gutter(std::string& out, size_t width, const FixDiffStyles& styles) {
    append_styled(out, styles.line_number, line_number_cell(width, std::nullopt));
    out += ' ';
    append_styled(out, styles.line_number, "|");
    out += '\n';
}

void append_cell_diff(std::string& out, const SourceView& source, const CellRange& cell,
                      const Fix& fix, const FixDiffStyles& styles, uint64_t merge_context_lines) {
    TextSize length = TextSize::of(source.text);
    TextRange window;
    uint64_t offset = 0;
    if (!cell.cell) {
        uint64_t r1 = source.row_of(fix.edits.front().range.start());
        uint64_t r2 = source.row_of(fix.edits.back().range.end());
        uint64_t last_row = source.row_of(length);
        uint64_t first = r1 > 3 ? r1 - 3 : 1;
        uint64_t last = std::min(r2 + 3, last_row);
        TextSize end = last == last_row ? length : source.row_start(last + 1);
        window = TextRange(source.row_start(first), end);
        offset = first - 1;
    } else {
        window = cell.range;
    }

    std::string_view old_text = window.slice(source.text);
    std::string new_text;
    new_text.reserve(old_text.size());
    TextSize cursor = window.start();
    bool any = false;
    for (const Edit& edit : fix.edits) {
        if (!window.contains_range(edit.range)) continue;
        any = true;
        new_text += TextRange(cursor, edit.range.start()).slice(source.text);
        if (edit.content) new_text += *edit.content;
        cursor = edit.range.end();
    }
    if (!any) return;
    new_text += TextRange(cursor, window.end()).slice(source.text);

    std::vector<std::string_view> old_lines = split_lines(old_text);
    std::vector<std::string_view> new_lines = split_lines(new_text);
    std::vector<std::vector<DiffOp>> groups =
        group_diff_ops(diff_lines(old_lines, new_lines), 1);

    // Groups whose unchanged runs meet within `merge_context_lines` lines are shown as one.
    std::vector<std::vector<DiffOp>> joined;
    for (std::vector<DiffOp>& group : groups) {
        if (!joined.empty()) {
            DiffOp& earlier = joined.back().back();
            const DiffOp& first = group.front();
            if (earlier.tag == DiffTag::Equal && first.tag == DiffTag::Equal) {
                size_t between =
                    first.new_index > earlier.new_end() ? first.new_index - earlier.new_end() : 0;
                if (between <= merge_context_lines) {
                    earlier.old_len = first.old_end() - earlier.old_index;
                    earlier.new_len = first.new_end() - earlier.new_index;
                    joined.back().insert(joined.back().end(), group.begin() + 1, group.end());
                    continue;
                }
            }
        }
        joined.push_back(std::move(group));
    }

    uint64_t last_number = joined.empty() ? 0 : offset + joined.back().back().new_end();
    size_t width = last_number == 0 ? 1 : decimal_digits(last_number);

    if (cell.cell) {
        fmt::format_to(std::back_inserter(out), "{:>{}} cell {}\n", ":::", width + 3, *cell.cell);
    }
    append_gutter(out, width, styles);
    for (size_t g = 0; g < joined.size(); ++g) {
        if (g > 0) {
            out.append(80, '-');
            out += '\n';
        }
        for (const DiffOp& op : joined[g]) {
            for (const InlineChange& change : inline_changes(op, old_lines, new_lines)) {
                std::string_view sign;
                Style sign_style;
                Style text_style;
                std::optional<uint64_t> number;
                switch (change.kind) {
                    case InlineChange::Kind::Unchanged:
                        sign = "|", sign_style = styles.line_number, text_style = styles.plain;
                        number = *change.new_index + 1 + offset;
                        break;
                    case InlineChange::Kind::Added:
                        sign = "+", sign_style = styles.addition_sign, text_style = styles.addition;
                        number = *change.new_index + 1 + offset;
                        break;
                    case InlineChange::Kind::Removed:
                        sign = "-", sign_style = styles.removal_sign, text_style = styles.removal;
                        break;
                }
                append_styled(out, styles.line_number, line_number_cell(width, number));
                out += ' ';
                append_styled(out, sign_style, sign);
                bool spaced = false;
                for (const InlineChange::Segment& segment : change.segments) {
                    if (!spaced &&
                        segment.text.find_first_not_of("\r\n") != std::string_view::npos) {
                        out += ' ';
                        spaced = true;
                    }
                    std::string_view line_break;
                    std::string shown = visible(segment.text, line_break);
                    if (!shown.empty()) {
                        if (segment.emphasized) {
                            std::string inner;
                            append_styled(inner, text_style, shown);
                            append_styled(out, styles.emphasis, inner);
                        } else {
                            append_styled(out, text_style, shown);
                        }
                    }
                    out += line_break;
                }
                if (!change.segments.empty()) {
                    std::string_view last = change.segments.back().text;
                    if (last.empty() || (!last.ends_with('\n') && !last.ends_with('\r'))) {
                        out += '\n';
                    }
                }
            }
        }
    }
    append_gutter(out, width, styles);
}

}  // namespace

FixDiffStyles FixDiffStyles::for_color(bool color) {
    Style plain;
    return FixDiffStyles{
        when_colored(plain.fg(AnsiColor::BrightBlue).bold(), color),
        when_colored(plain.bold(), color),
        plain,
        when_colored(plain.fg(AnsiColor::Green), color),
        when_colored(plain.fg(AnsiColor::Red), color),
        when_colored(plain.fg(AnsiColor::Green).bold(), color),
        when_colored(plain.fg(AnsiColor::Red).bold(), color),
    };
}

void append_fix_diff(std::string& out, const SourceView& source,
                     std::optional<std::span<const CellRowStart>> notebook_index, const Fix& fix,
                     const FixDiffStyles& styles, uint64_t merge_context_lines) {
    if (fix.edits.empty()) return;
    for (const CellRange& cell : cell_ranges(source, notebook_index)) {
        append_cell_diff(out, source, cell, fix, styles, merge_context_lines);
    }
}

}  // namespace yarl::diagnostics
