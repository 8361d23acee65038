#include "yarl_annotate_snippets/source_map.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "orvik_platform/panic.h"
#include "yarl_annotate_snippets/text.h"

namespace yarl::annotate_snippets {
namespace {

bool is_continuation(char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; }

// Characters and display columns of the first `k` bytes of a line's text.
void measure(std::string_view text, uint64_t k, SourcePosition& at) {
    if (k < text.size() && is_continuation(text[k])) {
        orvik::platform::panic(fmt::format("byte index {} is not a char boundary of the line `{}`",
                                           k, text));
    }
    std::string_view head = text.substr(0, k);
    uint64_t chars = 0;
    for (char b : head) chars += !is_continuation(b);
    at.char_col = chars;
    at.display_col = text_width(head);
}

std::string_view trim_white_space(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t i = begin;
        if (!is_white_space(next_char(text, i))) break;
        begin = i;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && is_continuation(text[start])) --start;
        size_t i = start;
        if (!is_white_space(next_char(text, i))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

// The working record of a multi-line annotation while depths are assigned.
struct MultilineAnnotation {
    std::optional<std::string_view> label;
    uint64_t depth = 1;
    SourcePosition start;
    SourcePosition end;
    bool duplicate = false;
    bool highlight_source = false;
    AnnotationKind kind = AnnotationKind::Primary;
};

bool same_span(const MultilineAnnotation& a, const MultilineAnnotation& b) {
    return a.start == b.start && a.end == b.end;
}

bool lines_overlap(const MultilineAnnotation& a, const MultilineAnnotation& b) {
    return (b.start.line >= a.start.line && b.start.line <= a.end.line) ||
           (a.start.line >= b.start.line && a.start.line <= b.end.line);
}

}  // namespace

bool is_filler_text(std::string_view text) {
    std::string_view t = trim_white_space(text);
    if (t.empty()) return true;
    if (t.size() == 1 && std::string_view("()[]{}").find(t[0]) != std::string_view::npos) {
        return true;
    }
    return t.starts_with("//") && !t.starts_with("///") && !t.starts_with("//!");
}

namespace {

// Calls `found(offset)` for every line feed of the text, in order. Snippets of whole files are
// long and their lines short, so the scan looks at 16 bytes at a time rather than calling
// memchr once per line.
template <typename Found>
void for_each_line_feed(std::string_view text, Found found) {
    const char* const data = text.data();
    const size_t n = text.size();
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, feed)));
        while (mask != 0) {
            found(i + static_cast<size_t>(__builtin_ctz(mask)));
            mask &= mask - 1;
        }
    }
#endif
    for (; i < n; ++i) {
        if (data[i] == '\n') found(i);
    }
}

}  // namespace

SourceMap::SourceMap(std::string_view source, uint64_t line_start)
    : source_(source), line_start_(line_start) {
    ends_.reserve(source.size() / 32 + 1);
    for_each_line_feed(source, [&](size_t feed) { ends_.push_back(feed + 1); });
    if (ends_.empty() || ends_.back() < source.size()) ends_.push_back(source.size());
}

LineInfo SourceMap::line(size_t ordinal) const {
    uint64_t start = ordinal == 0 ? 0 : ends_[ordinal - 1];
    uint64_t end = ends_[ordinal];
    uint8_t terminator = 0;
    if (end > start && source_[end - 1] == '\n') {
        terminator = end - 1 > start && source_[end - 2] == '\r' ? 2 : 1;
    }
    return LineInfo{source_.substr(start, end - start - terminator), line_start_ + ordinal, start, end,
                    terminator};
}

uint64_t SourceMap::line_feeds_before(uint64_t end) const {
    // Every line but a last one without terminator ends with a line feed at end_byte - 1.
    uint64_t count = static_cast<uint64_t>(std::upper_bound(ends_.begin(), ends_.end(), end) - ends_.begin());
    if (count > 0 && line(count - 1).terminator_len == 0) count -= 1;
    return count;
}

std::optional<std::string_view> SourceMap::line_text(uint64_t line_index) const {
    if (line_index < line_start_ || line_index - line_start_ >= ends_.size()) return std::nullopt;
    return line(line_index - line_start_).text;
}

std::pair<size_t, bool> SourceMap::find_line(uint64_t offset) const {
    // The lines partition the source in order: the first line holding the offset is the first
    // that ends after it.
    auto it = std::upper_bound(ends_.begin(), ends_.end(), offset);
    if (it != ends_.end()) return {static_cast<size_t>(it - ends_.begin()), true};
    return {ends_.size() - 1, false};
}

std::pair<SourcePosition, SourcePosition> SourceMap::span_to_positions(ByteRange range) const {
    const uint64_t s = range.start;
    const uint64_t e = range.end;
    SourcePosition start;
    auto [si, start_found] = find_line(s);
    (void)start_found;
    {
        const LineInfo line = this->line(si);
        uint64_t d = s - line.start_byte;
        uint64_t k = std::min<uint64_t>(d, line.text.size());
        measure(line.text, k, start);
        if (d > line.text.size()) start.char_col += 1;
        start.line = line.line_index;
        start.byte = s;
    }
    if (e == s) return {start, start};

    SourcePosition end;
    auto [ei, found] = find_line(e);
    const LineInfo found_line = line(ei);
    measure(found_line.text, std::min<uint64_t>(e - found_line.start_byte, found_line.text.size()),
            end);
    end.line = found_line.line_index;
    if (found && ei > si && end.char_col == 0) {
        const LineInfo before = line(ei - 1);
        measure(before.text, std::min<uint64_t>(e - before.start_byte, before.text.size()), end);
        if (before.end_byte == e) {
            end.char_col += 1;
            end.display_col += 1;
        }
        end.line = before.line_index;
    }
    if (end.line != start.line && e > found_line.end_byte - found_line.terminator_len) {
        end.char_col += 1;
        end.display_col += 1;
    }
    end.byte = e;
    return {start, end};
}

bool SourceMap::is_filler_line(uint64_t line_index) const {
    std::optional<std::string_view> text = line_text(line_index);
    return text && is_filler_text(*text);
}

void add_line_annotation(const SourceMap& map, std::vector<AnnotatedLine>& lines,
                         uint64_t line_index, LineAnnotation annotation) {
    // Until folding removes entries, the entry of a line sits at its ordinal.
    uint64_t first = map.line_start();
    if (line_index >= first && line_index - first < lines.size() &&
        lines[line_index - first].line_index == line_index) {
        lines[line_index - first].annotations.push_back(std::move(annotation));
        return;
    }
    // The entries are ordered by line number and unique, so a new entry goes where a stable
    // sort after appending it would put it.
    auto at = std::lower_bound(lines.begin(), lines.end(), line_index,
                               [](const AnnotatedLine& l, uint64_t n) { return l.line_index < n; });
    if (at != lines.end() && at->line_index == line_index) {
        at->annotations.push_back(std::move(annotation));
        return;
    }
    AnnotatedLine fresh;
    fresh.line = map.line_text(line_index).value_or(std::string_view());
    fresh.line_index = line_index;
    fresh.annotations.push_back(std::move(annotation));
    lines.insert(at, std::move(fresh));
}

std::pair<uint64_t, std::vector<AnnotatedLine>> SourceMap::annotated_lines(
    std::span<const Annotation> annotations, bool fold) const {
    for (const Annotation& a : annotations) {
        if (a.range.end > source_.size() + 1) {
            orvik::platform::panic(fmt::format("Annotation range `{}..{}` is beyond the end of buffer `{}`",
                                               a.range.start, a.range.end, source_.size()));
        }
    }

    // Every line has an entry; folding then drops those without marks. A folded snippet makes
    // entries only for the lines that get a mark or are kept, which leaves the same list.
    std::vector<AnnotatedLine> out;
    if (!fold) {
        out.reserve(ends_.size());
        for (size_t i = 0; i < ends_.size(); ++i) {
            AnnotatedLine entry;
            entry.line = line(i).text;
            entry.line_index = line_start_ + i;
            out.push_back(std::move(entry));
        }
    }

    std::vector<MultilineAnnotation> multiline;
    for (const Annotation& a : annotations) {
        auto [start, end] = span_to_positions(a.range);
        if (a.kind == AnnotationKind::Visible) {
            for (uint64_t n = start.line; n <= end.line; ++n) {
                auto at = std::lower_bound(out.begin(), out.end(), n,
                                           [](const AnnotatedLine& l, uint64_t x) {
                                               return l.line_index < x;
                                           });
                if (at != out.end() && at->line_index == n) {
                    at->keep = true;
                    continue;
                }
                AnnotatedLine fresh;
                fresh.line = line_text(n).value_or(std::string_view());
                fresh.line_index = n;
                fresh.keep = true;
                out.insert(at, std::move(fresh));
            }
            continue;
        }
        if (start.line == end.line && start.display_col == end.display_col) end.display_col += 1;
        if (start.line == end.line) {
            add_line_annotation(*this, out, start.line,
                                LineAnnotation{{ShapeKind::SingleLine, 0}, a.label, start, end,
                                               a.highlight_source, a.kind});
        } else {
            MultilineAnnotation m;
            m.label = a.label;
            m.start = start;
            m.end = end;
            m.highlight_source = a.highlight_source;
            m.kind = a.kind;
            multiline.push_back(m);
        }
    }

    std::stable_sort(multiline.begin(), multiline.end(),
                     [](const MultilineAnnotation& a, const MultilineAnnotation& b) {
                         if (a.start.line != b.start.line) return a.start.line < b.start.line;
                         return a.end.line > b.end.line;
                     });

    // Depths: an annotation gets one level for every other one whose lines overlap its own
    // and that is walked before the walk stops; identical ranges become duplicates.
    const std::vector<MultilineAnnotation> snapshot = multiline;
    std::vector<std::pair<SourcePosition, SourcePosition>> primary_spans;
    for (size_t i = 0; i < snapshot.size(); ++i) {
        const MultilineAnnotation& ann = snapshot[i];
        if (ann.kind == AnnotationKind::Primary) primary_spans.emplace_back(ann.start, ann.end);
        for (size_t j = 0; j < multiline.size(); ++j) {
            MultilineAnnotation& a = multiline[j];
            bool same = same_span(ann, a);
            if (!same && lines_overlap(ann, a)) {
                a.depth += 1;
            } else if (same && j != i) {
                a.duplicate = true;
            } else {
                for (const auto& span : primary_spans) {
                    if (span.first == a.start && span.second == a.end) {
                        a.kind = AnnotationKind::Primary;
                        break;
                    }
                }
                break;
            }
        }
    }
    uint64_t max_depth = 0;
    for (const MultilineAnnotation& a : multiline) max_depth = std::max(max_depth, a.depth);
    for (MultilineAnnotation& a : multiline) a.depth = max_depth + 1 - a.depth;

    auto minus_one = [](uint64_t v) { return v == 0 ? 0 : v - 1; };
    for (const MultilineAnnotation& a : multiline) {
        if (!a.duplicate) {
            SourcePosition start_end = a.start;
            start_end.char_col += 1;
            start_end.display_col += 1;
            start_end.byte += 1;
            add_line_annotation(*this, out, a.start.line,
                                LineAnnotation{{ShapeKind::MultilineStart, a.depth}, std::nullopt,
                                               a.start, start_end, a.highlight_source, a.kind});
            uint64_t middle = std::min(a.start.line + 4, a.end.line);
            uint64_t until = a.start.line;
            for (uint64_t n = middle; n-- > a.start.line;) {
                std::optional<std::string_view> text = line_text(n);
                if (!text) continue;
                if (!is_filler_text(*text)) {
                    until = n + 1;
                    break;
                }
            }
            for (uint64_t n = a.start.line + 1; n < until; ++n) {
                add_line_annotation(*this, out, n,
                                    LineAnnotation{{ShapeKind::MultilineMiddle, a.depth},
                                                   std::nullopt, {}, {}, a.highlight_source,
                                                   a.kind});
            }
            uint64_t last = a.end.line - 1;
            if (middle < last && !is_filler_line(last)) {
                add_line_annotation(*this, out, last,
                                    LineAnnotation{{ShapeKind::MultilineMiddle, a.depth},
                                                   std::nullopt, {}, {}, a.highlight_source,
                                                   a.kind});
            }
        }
        SourcePosition end_start = a.end;
        end_start.char_col = minus_one(end_start.char_col);
        end_start.display_col = minus_one(end_start.display_col);
        end_start.byte = minus_one(end_start.byte);
        AnnotationShape shape = a.duplicate ? AnnotationShape{ShapeKind::SingleLine, 0}
                                            : AnnotationShape{ShapeKind::MultilineEnd, a.depth};
        add_line_annotation(*this, out, a.end.line,
                            LineAnnotation{shape, a.label, end_start, a.end, a.highlight_source,
                                           a.kind});
    }

    if (fold) {
        std::erase_if(out, [](const AnnotatedLine& l) { return l.annotations.empty() && !l.keep; });
    }
    return {max_depth, std::move(out)};
}

}  // namespace yarl::annotate_snippets
