// One snippet of a group: its header, every annotated line with underlines, labels and the
// connectors of multi-line annotations, the rows between annotated lines, and the bars of
// multi-line annotations that are open.
#include <algorithm>

#include "yarl_annotate_snippets/draw.h"
#include "yarl_annotate_snippets/text.h"

namespace yarl::annotate_snippets {
namespace {

using Shape = ShapeKind;

bool is_primary(const LineAnnotation& a) { return a.kind == AnnotationKind::Primary; }
bool has_label(const LineAnnotation& a) { return a.label && !a.label->empty(); }
bool takes_space(const LineAnnotation& a) {
    return a.shape.kind == Shape::MultilineStart || a.shape.kind == Shape::MultilineEnd;
}
bool overlaps(const LineAnnotation& a, const LineAnnotation& b, uint64_t pad) {
    return (b.start.display_col >= a.start.display_col &&
            b.start.display_col < a.end.display_col + pad) ||
           (a.start.display_col >= b.start.display_col &&
            a.start.display_col < b.end.display_col);
}
CellStyle underline_style(const LineAnnotation& a) {
    return is_primary(a) ? CellStyle::PrimaryUnderline : CellStyle::SecondaryUnderline;
}
CellStyle label_style(const LineAnnotation& a) {
    return is_primary(a) ? CellStyle::PrimaryLabel : CellStyle::SecondaryLabel;
}
bool is_primary_style(CellStyle s) {
    return s == CellStyle::PrimaryUnderline || s == CellStyle::PrimaryLabel;
}

// A multi-line annotation's bar: its depth and the style it is drawn in.
struct Bar {
    uint64_t depth;
    CellStyle style;
};

// The glyphs of one annotation kind.
struct Glyphs {
    bool unicode;
    bool primary;
    char32_t pick(char32_t ascii_primary, char32_t ascii_context, char32_t uni_primary,
                  char32_t uni_context) const {
        if (unicode) return primary ? uni_primary : uni_context;
        return primary ? ascii_primary : ascii_context;
    }
    char32_t underline() const { return pick(U'^', U'-', U'━', U'─'); }
    char32_t label_start() const { return pick(U'^', U'-', U'┯', U'┬'); }
    char32_t label_line() const { return pick(U'|', U'|', U'│', U'│'); }
    char32_t multiline_vertical() const { return pick(U'|', U'|', U'┃', U'│'); }
    char32_t multiline_horizontal() const { return pick(U'_', U'_', U'━', U'─'); }
    char32_t whole_line_start() const { return pick(U'/', U'/', U'┏', U'┌'); }
    char32_t start_down_end_up() const { return pick(U'^', U'-', U'╿', U'│'); }
    char32_t on_row_corner() const { return pick(U'^', U'-', U'┛', U'┘'); }
    char32_t top_corner() const { return pick(U' ', U' ', U'┏', U'┌'); }
    char32_t start_corner() const { return pick(U'|', U'|', U'┙', U'┘'); }
    char32_t bottom_corner() const { return pick(U'|', U'|', U'┗', U'└'); }
    char32_t end_corner_with_label() const { return pick(U'|', U'|', U'┥', U'┤'); }
    char32_t bar() const { return pick(U'|', U'|', U'┃', U'│'); }
    char32_t elided_bar() const { return pick(U'|', U'|', U'┇', U'┆'); }
};

Glyphs glyphs_of(const SnippetRenderer& r, bool primary) { return Glyphs{glyph::unicode(r), primary}; }

struct LineContext {
    const SnippetRenderer& r;
    StyledBuffer& buffer;
    uint64_t w;
    uint64_t width_offset;
    uint64_t code_offset;
    const CodeWindow& window;
    uint64_t bar_column(uint64_t depth) const { return w + 2 + depth; }
};

// Whether the first `count` characters of the text are all white space.
bool starts_with_white_space(std::string_view text, uint64_t count) {
    size_t i = 0;
    for (uint64_t n = 0; n < count && i < text.size(); ++n) {
        if (!is_white_space(next_char(text, i))) return false;
    }
    return true;
}

// Lays out and draws the marks of one source line drawn at row r0; returns the bars that
// start or end on it.
std::vector<Bar> draw_line_annotations(const LineContext& cx, const AnnotatedLine& line,
                                       std::string_view text, size_t r0, uint64_t left,
                                       bool close) {
    StyledBuffer& buffer = cx.buffer;
    auto col = [&](uint64_t x) -> uint64_t {
        uint64_t c = cx.code_offset + x;
        return c > left ? c - left : 0;
    };

    // A multi-line start with only white space before it draws as a whole-line start.
    {
        std::vector<Bar> pairs;
        struct Cell {
            uint64_t column;
            char32_t ch;
            CellStyle style;
        };
        std::vector<Cell> cells;
        bool reached_end = true;
        for (const LineAnnotation& a : line.annotations) {
            if (a.shape.kind == Shape::MultilineMiddle) continue;
            if (a.shape.kind == Shape::MultilineStart &&
                starts_with_white_space(text, a.start.display_col)) {
                pairs.push_back(Bar{a.shape.depth, underline_style(a)});
                cells.push_back(Cell{cx.bar_column(a.shape.depth),
                                     glyphs_of(cx.r, is_primary(a)).whole_line_start(),
                                     underline_style(a)});
                continue;
            }
            reached_end = false;
            break;
        }
        if (reached_end) {
            for (const Cell& c : cells) buffer.put_char(r0, c.column, c.ch, c.style);
            return pairs;
        }
    }

    // Rightmost first.
    std::vector<const LineAnnotation*> order;
    order.reserve(line.annotations.size());
    for (const LineAnnotation& a : line.annotations) order.push_back(&a);
    std::stable_sort(order.begin(), order.end(), [](const LineAnnotation* a, const LineAnnotation* b) {
        if (a->start.display_col != b->start.display_col) return a->start.display_col > b->start.display_col;
        return a->start.char_col > b->start.char_col;
    });

    // Positions: the row below the underline at which each label hangs.
    struct Positioned {
        uint64_t p;
        const LineAnnotation* a;
    };
    std::vector<Positioned> positions;
    positions.reserve(order.size());
    std::vector<bool> overlap(order.size(), false);
    uint64_t p = 0;
    uint64_t line_rows = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        const LineAnnotation& A = *order[i];
        for (size_t j = i + 1; j < order.size(); ++j) {
            const LineAnnotation& B = *order[j];
            if (overlaps(B, A, 0) && has_label(A) && p == 0) {
                if (B.start.display_col == A.start.display_col && B.start.char_col == A.start.char_col &&
                    B.end.display_col == A.end.display_col && B.end.char_col == A.end.char_col &&
                    !has_label(B)) {
                    continue;
                }
                p += 1;
                break;
            }
        }
        for (size_t j = 2; j < order.size(); ++j) {
            if (overlaps(*order[j], A, 0)) {
                overlap[i] = true;
                overlap[j] = true;
            }
        }
        positions.push_back(Positioned{p, &A});
        for (size_t j = i + 1; j < order.size(); ++j) {
            const LineAnnotation& B = *order[j];
            uint64_t l = B.label ? B.label->size() + 2 : 0;
            bool b_ends_first = B.end.display_col < A.end.display_col ||
                                (B.end.display_col == A.end.display_col && B.end.char_col <= A.end.char_col);
            if ((overlaps(B, A, l) && has_label(A) && has_label(B)) ||
                (takes_space(A) && has_label(B)) || (has_label(A) && takes_space(B)) ||
                (takes_space(A) && takes_space(B)) ||
                (overlaps(B, A, l) && b_ends_first && has_label(B) && p == 0)) {
                p += 1;
                break;
            }
        }
        line_rows = p;
    }
    if (line_rows != 0) line_rows += 1;

    if (std::all_of(line.annotations.begin(), line.annotations.end(),
                    [](const LineAnnotation& a) { return a.shape.kind == Shape::MultilineMiddle; })) {
        return {};
    }
    if (std::all_of(positions.begin(), positions.end(),
                    [](const Positioned& x) { return x.a->shape.kind == Shape::MultilineStart; })) {
        uint64_t m = 0;
        for (const Positioned& x : positions) m = std::max(m, x.p);
        for (Positioned& x : positions) x.p = m - x.p;
        line_rows = line_rows > 0 ? line_rows - 1 : 0;
    }

    for (uint64_t row = r0 + 1; row <= r0 + 1 + line_rows; ++row) draw_margin_bar(cx.r, buffer, row, cx.w);
    if (close) draw_end_of_window(cx.r, buffer, r0 + 1 + line_rows, cx.w);

    // Horizontal connectors of multi-line annotations, and highlighted source.
    for (const Positioned& x : positions) {
        const LineAnnotation& a = *x.a;
        if (takes_space(a)) {
            char32_t g = glyphs_of(cx.r, is_primary(a)).multiline_horizontal();
            for (uint64_t c = cx.width_offset + a.shape.depth; c < col(a.start.display_col); ++c) {
                buffer.put_char(r0 + 1 + x.p, c, g, underline_style(a));
            }
        } else if (a.highlight_source) {
            for (uint64_t c = col(a.start.display_col); c < col(a.end.display_col); ++c) {
                StyledChar* cell = buffer.cell(r0, c);
                if (!cell) continue;
                if (is_primary(a) || cell->style == CellStyle::Plain || cell->style == CellStyle::Quote) {
                    cell->style = underline_style(a);
                }
            }
        }
    }

    // Vertical connectors.
    for (const Positioned& x : positions) {
        const LineAnnotation& a = *x.a;
        const Glyphs g = glyphs_of(cx.r, is_primary(a));
        const CellStyle style = underline_style(a);
        const uint64_t c = col(a.start.display_col);
        if (x.p > 0 && (has_label(a) || takes_space(a))) {
            char32_t vertical = a.shape.kind == Shape::MultilineMiddle ? g.multiline_vertical()
                                                                       : g.label_line();
            for (uint64_t row = r0 + 1; row <= r0 + 1 + x.p; ++row) buffer.put_char(row, c, vertical, style);
            if (a.shape.kind == Shape::MultilineStart) {
                buffer.put_char(r0 + 1 + x.p, c, g.start_corner(), style);
            } else if (a.shape.kind == Shape::MultilineEnd && has_label(a)) {
                buffer.put_char(r0 + 1 + x.p, c, g.end_corner_with_label(), style);
            }
        }
        if (a.shape.kind == Shape::MultilineStart) {
            uint64_t bar = cx.bar_column(a.shape.depth);
            buffer.put_char(r0 + 1 + x.p, bar, g.top_corner(), style);
            for (uint64_t row = r0 + 2 + x.p; row <= r0 + 1 + line_rows; ++row) {
                buffer.put_char(row, bar, g.multiline_vertical(), style);
            }
        } else if (a.shape.kind == Shape::MultilineEnd) {
            uint64_t bar = cx.bar_column(a.shape.depth);
            for (uint64_t row = r0; row <= r0 + x.p; ++row) buffer.put_char(row, bar, g.multiline_vertical(), style);
            buffer.put_char(r0 + 1 + x.p, bar, g.bottom_corner(), style);
        }
    }

    // Labels.
    for (const Positioned& x : positions) {
        const LineAnnotation& a = *x.a;
        if (!a.label) continue;
        auto shifted = [&](uint64_t v) { return cx.code_offset + (v > left ? v - left : 0); };
        if (x.p == 0) {
            uint64_t column = a.end.display_col == 0 ? shifted(2) : shifted(a.end.display_col + 1);
            buffer.put_str(r0 + 1, column, *a.label, label_style(a));
        } else {
            buffer.put_str(r0 + 2 + x.p, shifted(a.start.display_col), *a.label, label_style(a));
        }
    }

    // Underlines: longer first, and context before primary so that primary glyphs win.
    std::vector<Positioned> by_length = positions;
    std::stable_sort(by_length.begin(), by_length.end(), [](const Positioned& x, const Positioned& y) {
        auto length = [](const LineAnnotation& a) {
            return a.end.display_col > a.start.display_col ? a.end.display_col - a.start.display_col
                                                           : a.start.display_col - a.end.display_col;
        };
        uint64_t lx = length(*x.a), ly = length(*y.a);
        if (lx != ly) return lx > ly;
        return !is_primary(*x.a) && is_primary(*y.a);
    });
    for (const Positioned& x : by_length) {
        const LineAnnotation& a = *x.a;
        const Glyphs g = glyphs_of(cx.r, is_primary(a));
        const CellStyle style = underline_style(a);
        for (uint64_t v = a.start.display_col; v < a.end.display_col; ++v) {
            buffer.put_char(r0 + 1, col(v), g.underline(), style);
        }
        const uint64_t c = col(a.start.display_col);
        if (x.p == 0 && takes_space(a)) {
            buffer.put_char(r0 + 1, c, g.on_row_corner(), style);
        } else if (x.p > 0 && takes_space(a)) {
            buffer.put_char(r0 + 1, c, g.start_down_end_up(), style);
        } else if (x.p > 0 && has_label(a)) {
            buffer.put_char(r0 + 1, c, g.label_start(), style);
        }
    }

    // Spans much wider than the window have their middle cut out.
    const std::string_view cut = glyph::cut_indicator(cx.r);
    const uint64_t cut_width = text_width(cut);
    for (size_t k = 0; k < by_length.size(); ++k) {
        if (overlap[k]) continue;
        const LineAnnotation& a = *by_length[k].a;
        if (a.shape.kind != Shape::SingleLine) continue;
        uint64_t width = a.end.display_col > a.start.display_col ? a.end.display_col - a.start.display_col : 0;
        if (width > 2 * cx.window.code_width && width > cut_width + 10) {
            uint64_t pad = std::max<uint64_t>(cx.window.code_width / 3, 5);
            uint64_t from = col(a.start.display_col + pad);
            uint64_t to = col(a.end.display_col - pad);
            for (size_t row : {r0, r0 + 1}) {
                if (row < buffer.line_count() && from <= to) buffer.replace(row, from, to, cut);
            }
        }
    }

    std::vector<Bar> pairs;
    for (const Positioned& x : by_length) {
        if (takes_space(*x.a)) pairs.push_back(Bar{x.a->shape.depth, label_style(*x.a)});
    }
    return pairs;
}

void draw_bars(const SnippetRenderer& r, StyledBuffer& buffer, const LineContext& cx,
               const std::vector<Bar>& bars, size_t from_row, size_t to_row, bool elided) {
    for (const Bar& bar : bars) {
        const Glyphs g = glyphs_of(r, is_primary_style(bar.style));
        char32_t ch = elided ? g.elided_bar() : g.bar();
        for (size_t row = from_row; row <= to_row; ++row) {
            buffer.put_char(row, cx.bar_column(bar.depth), ch, bar.style);
        }
    }
}

uint64_t leading_white_space_width(std::string_view text, bool& has_other) {
    uint64_t width = 0;
    size_t i = 0;
    has_other = false;
    while (i < text.size()) {
        char32_t c = next_char(text, i);
        if (!is_white_space(c)) {
            has_other = true;
            break;
        }
        width += c == '\t' ? 4 : 1;
    }
    return width;
}

}  // namespace

void render_snippet_lines(const SnippetRenderer& r, StyledBuffer& buffer, uint64_t w,
                          uint64_t max_depth, const PreparedSnippet& prepared, bool primary,
                          bool continued, bool first) {
    const Snippet& snippet = *prepared.snippet;
    const std::vector<AnnotatedLine>& lines = prepared.lines;
    const bool hidden = std::any_of(snippet.annotations.begin(), snippet.annotations.end(),
                                    [](const Annotation& a) { return a.hide_snippet; });

    // Header.
    if (!snippet.path) {
        if (primary) {
            if (glyph::unicode(r)) {
                buffer.put_str(buffer.line_count(), w, first ? " ╭▸ " : " ├▸ ", CellStyle::LineNumber);
            } else {
                draw_margin_bar(r, buffer, buffer.line_count(), w);
            }
        } else {
            size_t row = buffer.line_count();
            draw_margin_bar(r, buffer, row, w);
            buffer.put_str(row + 1, w, glyph::unicode(r) ? " ⸬  " : "::: ", CellStyle::LineNumber);
        }
        if (hidden) return;
    } else {
        Origin origin{snippet.path, snippet.cell, std::nullopt, std::nullopt};
        if (primary) {
            locate_primary(lines, origin);
        } else {
            draw_margin_bar(r, buffer, buffer.line_count(), w);
            const AnnotatedLine* chosen = nullptr;
            for (const AnnotatedLine& l : lines) {
                if (!l.annotations.empty()) {
                    chosen = &l;
                    break;
                }
            }
            if (!chosen && !lines.empty()) chosen = &lines.front();
            if (chosen) {
                origin.line = chosen->line_index;
                if (!chosen->annotations.empty()) {
                    origin.char_column = chosen->annotations.front().start.char_col + 1;
                }
            }
        }
        draw_origin_line(r, buffer, w, origin, primary, first, hidden && !continued, buffer.line_count());
        if (hidden) return;
        draw_margin_bar(r, buffer, buffer.line_count(), w);
    }

    // The horizontal window, from the measures of every annotated line.
    const uint64_t width_offset = w + 3;
    const uint64_t code_offset = max_depth == 0 ? w + 3 : w + max_depth + 4;
    CodeWindow window;
    {
        bool any_indent = false;
        uint64_t indent = 0;
        bool any_annotation = false;
        uint64_t spans_min = 0, spans_max = 0, labels_max = 0, max_line_width = 0;
        for (const AnnotatedLine& l : lines) {
            if (!l.line.empty()) {
                bool has_other = false;
                uint64_t lead = leading_white_space_width(l.line, has_other);
                if (has_other) {
                    indent = any_indent ? std::min(indent, lead) : lead;
                    any_indent = true;
                }
            }
            for (const LineAnnotation& a : l.annotations) {
                uint64_t lo = std::min(a.start.display_col, a.end.display_col);
                uint64_t hi = std::max(a.start.display_col, a.end.display_col);
                spans_min = any_annotation ? std::min(spans_min, lo) : lo;
                spans_max = any_annotation ? std::max(spans_max, hi) : hi;
                uint64_t label_end = a.end.display_col + (a.label ? text_width(*a.label) + 1 : 0);
                labels_max = any_annotation ? std::max(labels_max, label_end) : label_end;
                any_annotation = true;
            }
            max_line_width = std::max(max_line_width, text_width(l.line));
        }
        window.indent = indent > 6 ? indent - 6 : 0;
        window.spans_start = spans_min > 6 ? spans_min - 6 : 0;
        window.spans_end = spans_max + 6;
        window.labels_end = labels_max + 6;
        window.code_width = r.terminal_width > code_offset ? r.terminal_width - code_offset : 0;
        compute_window(window, max_line_width);
    }
    const LineContext cx{r, buffer, w, width_offset, code_offset, window};

    std::vector<Bar> active;
    for (size_t k = 0; k < lines.size(); ++k) {
        const AnnotatedLine& line = lines[k];
        const bool last = k + 1 == lines.size();
        const bool close = !continued && last;
        const size_t r0 = buffer.line_count();
        ReplacedText text = replace_controls(line.line);
        uint64_t left = draw_source_line(r, buffer, text.view(), line.line_index, r0, width_offset,
                                         code_offset, w, window);
        std::vector<Bar> pairs;
        if (line.annotations.empty()) {
            if (close) draw_end_of_window(r, buffer, r0 + 1, w);
        } else {
            pairs = draw_line_annotations(cx, line, text.view(), r0, left, close);
        }

        // Bars that end here close; the others open after this line.
        std::vector<Bar> opening;
        for (const Bar& pair : pairs) {
            auto it = std::find_if(active.begin(), active.end(),
                                   [&](const Bar& b) { return b.depth == pair.depth; });
            if (it != active.end()) {
                *it = active.back();
                active.pop_back();
                continue;
            }
            auto same = std::find_if(opening.begin(), opening.end(),
                                     [&](const Bar& b) { return b.depth == pair.depth; });
            if (same != opening.end()) {
                same->style = pair.style;
            } else {
                opening.push_back(pair);
            }
        }
        draw_bars(r, buffer, cx, active, r0, buffer.line_count() - 1, false);

        if (!last) {
            const uint64_t next = lines[k + 1].line_index;
            const uint64_t gap = next - line.line_index;
            auto starting_bars = [&](size_t row, bool elided) {
                for (const LineAnnotation& a : line.annotations) {
                    if (a.shape.kind != Shape::MultilineStart) continue;
                    const Glyphs g = glyphs_of(r, is_primary(a));
                    buffer.put_char(row, cx.bar_column(a.shape.depth), elided ? g.elided_bar() : g.bar(),
                                    underline_style(a));
                }
            };
            if (gap == 2) {
                const size_t row = buffer.line_count();
                ReplacedText between = replace_controls(prepared.map.line_text(line.line_index + 1).value_or(""));
                draw_source_line(r, buffer, between.view(), next - 1, row, width_offset, code_offset, w, window);
                draw_bars(r, buffer, cx, active, row, row, false);
                starting_bars(row, false);
            } else if (gap >= 3) {
                const size_t row = buffer.line_count();
                if (glyph::unicode(r)) {
                    buffer.put_str(row, w + 1, "┆", CellStyle::LineNumber);
                } else {
                    buffer.put_str(row, 0, "...", CellStyle::LineNumber);
                }
                draw_bars(r, buffer, cx, active, row, row, true);
                starting_bars(row, true);
            }
        }

        std::sort(opening.begin(), opening.end(), [](const Bar& a, const Bar& b) { return a.depth < b.depth; });
        active.insert(active.end(), opening.begin(), opening.end());
    }
}

}  // namespace yarl::annotate_snippets
