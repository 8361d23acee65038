#include "yarl_annotate_snippets/source_map.h"

#include <algorithm>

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

SourceMap::SourceMap(std::string_view source, uint64_t line_start)
    : source_(source), line_start_(line_start) {
    if (source.empty()) {
        lines_.push_back(LineInfo{source.substr(0, 0), line_start, 0, 0, 0});
        return;
    }
    uint64_t at = 0;
    uint64_t number = line_start;
    while (at < source.size()) {
        size_t feed = source.find('\n', at);
        LineInfo info{};
        info.line_index = number++;
        info.start_byte = at;
        if (feed == std::string_view::npos) {
            info.text = source.substr(at);
            info.terminator_len = 0;
        } else if (feed > at && source[feed - 1] == '\r') {
            info.text = source.substr(at, feed - 1 - at);
            info.terminator_len = 2;
        } else {
            info.text = source.substr(at, feed - at);
            info.terminator_len = 1;
        }
        info.end_byte = at + info.text.size() + info.terminator_len;
        at = info.end_byte;
        lines_.push_back(info);
    }
}

std::optional<std::string_view> SourceMap::line_text(uint64_t line_index) const {
    if (line_index < line_start_ || line_index - line_start_ >= lines_.size()) return std::nullopt;
    return lines_[line_index - line_start_].text;
}

std::pair<size_t, bool> SourceMap::find_line(uint64_t offset) const {
    // The lines partition the source in order, so the first line holding the offset is the
    // last one that starts at or before it, when the offset lies before its end.
    auto it = std::upper_bound(lines_.begin(), lines_.end(), offset,
                               [](uint64_t o, const LineInfo& l) { return o < l.start_byte; });
    if (it != lines_.begin()) {
        size_t index = static_cast<size_t>(it - lines_.begin()) - 1;
        if (offset < lines_[index].end_byte) return {index, true};
    }
    return {lines_.size() - 1, false};
}

std::pair<SourcePosition, SourcePosition> SourceMap::span_to_positions(ByteRange range) const {
    const uint64_t s = range.start;
    const uint64_t e = range.end;
    SourcePosition start;
    auto [si, start_found] = find_line(s);
    (void)start_found;
    {
        const LineInfo& line = lines_[si];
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
    const LineInfo& found_line = lines_[ei];
    measure(found_line.text, std::min<uint64_t>(e - found_line.start_byte, found_line.text.size()),
            end);
    end.line = found_line.line_index;
    if (found && ei > si && end.char_col == 0) {
        const LineInfo& before = lines_[ei - 1];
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
    uint64_t first = map.lines().front().line_index;
    if (line_index >= first && line_index - first < lines.size() &&
        lines[line_index - first].line_index == line_index) {
        lines[line_index - first].annotations.push_back(std::move(annotation));
        return;
    }
    for (AnnotatedLine& l : lines) {
        if (l.line_index == line_index) {
            l.annotations.push_back(std::move(annotation));
            return;
        }
    }
    AnnotatedLine fresh;
    fresh.line = map.line_text(line_index).value_or(std::string_view());
    fresh.line_index = line_index;
    fresh.annotations.push_back(std::move(annotation));
    lines.push_back(std::move(fresh));
    std::stable_sort(lines.begin(), lines.end(), [](const AnnotatedLine& a, const AnnotatedLine& b) {
        return a.line_index < b.line_index;
    });
}

std::pair<uint64_t, std::vector<AnnotatedLine>> SourceMap::annotated_lines(
    std::span<const Annotation> annotations, bool fold) const {
    for (const Annotation& a : annotations) {
        if (a.range.end > source_.size() + 1) {
            orvik::platform::panic(fmt::format("Annotation range `{}..{}` is beyond the end of buffer `{}`",
                                               a.range.start, a.range.end, source_.size()));
        }
    }

    std::vector<AnnotatedLine> out;
    out.reserve(lines_.size());
    for (const LineInfo& l : lines_) {
        AnnotatedLine entry;
        entry.line = l.text;
        entry.line_index = l.line_index;
        out.push_back(std::move(entry));
    }

    std::vector<MultilineAnnotation> multiline;
    for (const Annotation& a : annotations) {
        auto [start, end] = span_to_positions(a.range);
        if (a.kind == AnnotationKind::Visible) {
            for (uint64_t n = start.line; n <= end.line; ++n) {
                bool found = false;
                for (AnnotatedLine& l : out) {
                    if (l.line_index == n) {
                        l.keep = true;
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    AnnotatedLine fresh;
                    fresh.line = line_text(n).value_or(std::string_view());
                    fresh.line_index = n;
                    fresh.keep = true;
                    auto at = std::upper_bound(out.begin(), out.end(), n,
                                               [](uint64_t x, const AnnotatedLine& l) {
                                                   return x < l.line_index;
                                               });
                    out.insert(at, std::move(fresh));
                }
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
