#include "yarl_diagnostics/snippets.h"

#include <algorithm>
#include <map>

#include "orvik_platform/panic.h"
#include "ucd/ucd.h"
#include "yarl_diagnostics/render.h"
#include "yarl_diagnostics/text.h"

namespace yarl::diagnostics {

namespace {

bool line_is_blank(const SourceView& source, uint64_t row) {
    return is_blank(source.row_range(row).slice(source.text));
}

std::optional<uint64_t> cell_of_row(const PlacedAnnotation& annotation, uint64_t row) {
    if (!annotation.notebook_index) return std::nullopt;
    return cell_row(*annotation.notebook_index, row).cell;
}

uint64_t window_start(const PlacedAnnotation& annotation, uint64_t line, uint64_t context) {
    uint64_t start = line > context ? line - context : 1;
    if (start < 1) start = 1;
    while (start < line && line_is_blank(annotation.source, start)) ++start;
    if (annotation.notebook_index) {
        while (start < line && cell_of_row(annotation, start) != cell_of_row(annotation, line)) {
            ++start;
        }
    }
    return start;
}

uint64_t window_end(const PlacedAnnotation& annotation, uint64_t line, uint64_t context) {
    uint64_t end = std::min<uint64_t>(line + context, annotation.source.line_count() + 1);
    while (end > line && end > 1 && line_is_blank(annotation.source, end)) --end;
    if (annotation.notebook_index) {
        while (end > line && cell_of_row(annotation, end) != cell_of_row(annotation, line)) --end;
    }
    return end;
}

TextSize shifted(TextSize bound) {
    ORVIK_ASSERT_MSG(bound.raw <= UINT32_MAX - 2, "TextRange +offset overflowed");
    return TextSize(bound.raw + 2);
}

SourceSnippet build_snippet(std::span<const PlacedAnnotation* const> annotations,
                            uint64_t context) {
    ORVIK_ASSERT_MSG(!annotations.empty(),
                     "creating a renderable snippet requires a non-zero number of annotations");
    const PlacedAnnotation& first = *annotations.front();
    const SourceView& source = first.source;
    SourceSnippet snippet;
    uint64_t smallest_start = first.line_start;
    uint64_t largest_end = first.line_end;
    for (const PlacedAnnotation* annotation : annotations) {
        snippet.has_primary |= annotation->is_primary;
        smallest_start = std::min(smallest_start, annotation->line_start);
        largest_end = std::max(largest_end, annotation->line_end);
    }
    uint64_t first_line = window_start(first, smallest_start, context);
    uint64_t last_line = window_end(first, largest_end, context);
    TextSize start = source.row_start(first_line);
    TextSize end = last_line >= source.line_count() ? TextSize::of(source.text)
                                                     : source.row_start(last_line + 1);
    if (start.raw == 0 && source.starts_with_bom()) start = TextSize(std::min<uint32_t>(3, end.raw));
    std::string_view text = TextRange(start, end).slice(source.text);

    std::vector<std::pair<TextSize, TextSize>> ranges;
    ranges.reserve(annotations.size());
    for (const PlacedAnnotation* annotation : annotations) {
        auto relative = [&](TextSize bound) {
            return bound.raw > start.raw ? TextSize(bound.raw - start.raw) : TextSize();
        };
        ranges.emplace_back(relative(annotation->range.start()), relative(annotation->range.end()));
    }

    // The printable form: BEL, BS, ESC and DEL as their pictures (two bytes longer, so ranges
    // after them move), a lone carriage return as a line feed.
    std::string printable;
    bool changed = false;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t picture = c == 0x07 ? 0x2407 : c == 0x08 ? 0x2408 : c == 0x1B ? 0x241B
                                                                  : c == 0x7F ? 0x2421 : 0;
        bool lone_cr = c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
        if ((picture != 0 || lone_cr) && !changed) {
            changed = true;
            printable.reserve(text.size() + 8);
            printable.append(text.substr(0, i));
        }
        if (picture != 0) {
            auto position = static_cast<uint32_t>(printable.size());
            for (auto& [range_start, range_end] : ranges) {
                if (range_start.raw > position) range_start = shifted(range_start);
                if (range_end.raw > position) range_end = shifted(range_end);
            }
            ucd::append_utf8(printable, picture);
        } else if (lone_cr) {
            printable += '\n';
        } else if (changed) {
            printable += static_cast<char>(c);
        }
    }
    if (changed) {
        snippet.owned = std::move(printable);
    } else {
        snippet.borrowed = text;
    }
    std::string_view shown = snippet.text();

    for (size_t k = 0; k < annotations.size(); ++k) {
        auto [range_start, range_end] = ranges[k];
        // An empty range at the start of a line covers the line's first character.
        if (range_start == range_end && range_start.raw != 0 && range_start.raw < shown.size() &&
            (shown[range_start.raw - 1] == '\n' || shown[range_start.raw - 1] == '\r')) {
            size_t next = range_start.raw + 1;
            while (next < shown.size() && (static_cast<unsigned char>(shown[next]) & 0xC0) == 0x80) {
                ++next;
            }
            range_end = TextSize(static_cast<uint32_t>(next));
        }
        const PlacedAnnotation& annotation = *annotations[k];
        snippet.annotations.push_back(SnippetAnnotation{annotation.message,
                                                        TextRange(range_start, range_end),
                                                        annotation.is_primary,
                                                        annotation.hide_snippet});
    }

    if (first.notebook_index) {
        snippet.line_start = cell_row(*first.notebook_index, first_line).row;
        snippet.cell = cell_row(*first.notebook_index, source.row_of(first.range.start())).cell;
    } else {
        snippet.line_start = first_line;
    }
    return snippet;
}

}  // namespace

PlacedAnnotation place_annotation(const Annotation& annotation, const FileLookup& files) {
    PlacedAnnotation placed;
    placed.path = relative_to_cwd(span_path(annotation.span.file, files), files);
    placed.source = span_source(annotation.span.file, files);
    placed.notebook_index = span_row_index(annotation.span.file, files);
    placed.message = annotation.message;
    placed.is_primary = annotation.is_primary;
    placed.hide_snippet = annotation.hide_snippet;
    if (annotation.span.range) {
        TextRange range = *annotation.span.range;
        const std::string_view text = placed.source.text;
        ORVIK_ASSERT_MSG(range.end().raw <= text.size(),
                         "annotation range {}..{} is beyond the end of a text of {} bytes",
                         range.start().raw, range.end().raw, text.size());
        auto on_boundary = [&](TextSize at) {
            return at.raw == text.size() ||
                   (static_cast<unsigned char>(text[at.raw]) & 0xC0) != 0x80;
        };
        ORVIK_ASSERT_MSG(on_boundary(range.start()) && on_boundary(range.end()),
                         "annotation range {}..{} is not on character boundaries",
                         range.start().raw, range.end().raw);
        placed.range = range;
        placed.line_start = placed.source.row_of(range.start());
        placed.line_end = placed.source.row_of(range.end());
        if (!range.is_empty()) {
            char last = text[range.end().raw - 1];
            if ((last == '\n' || last == '\r') && placed.line_end > 1) {
                placed.line_end = std::max(placed.line_start, placed.line_end - 1);
            }
        }
    }
    return placed;
}

std::vector<SnippetSet> prepare_snippets(std::span<const PlacedAnnotation> annotations,
                                         uint64_t context_lines, uint64_t merge_context_lines) {
    std::map<std::string_view, std::vector<const PlacedAnnotation*>> by_path;
    for (const PlacedAnnotation& annotation : annotations) {
        by_path[annotation.path].push_back(&annotation);
    }
    uint64_t merge_context = std::max(context_lines, merge_context_lines);
    std::vector<SnippetSet> sets;
    for (auto& [path, list] : by_path) {
        std::stable_sort(list.begin(), list.end(), [](const auto* a, const auto* b) {
            return a->range.start() < b->range.start();
        });
        SnippetSet set{path, {}, false};
        size_t open = 0;  // where the current snippet's annotations begin
        auto close = [&](size_t until) {
            set.snippets.push_back(build_snippet(
                std::span<const PlacedAnnotation* const>(list).subspan(open, until - open),
                context_lines));
            open = until;
        };
        for (size_t k = 1; k < list.size(); ++k) {
            const PlacedAnnotation& previous = *list[k - 1];
            const PlacedAnnotation& next = *list[k];
            uint64_t previous_end = window_end(previous, previous.line_end, merge_context);
            uint64_t next_start = window_start(next, next.line_start, merge_context);
            std::optional<uint64_t> previous_cell =
                cell_of_row(previous, previous.source.row_of(previous.range.end()));
            std::optional<uint64_t> next_cell =
                cell_of_row(next, next.source.row_of(next.range.start()));
            uint64_t gap = next_start > previous_end ? next_start - previous_end : 0;
            if (previous_cell != next_cell || gap >= 2) close(k);
        }
        close(list.size());
        std::stable_partition(set.snippets.begin(), set.snippets.end(),
                              [](const SourceSnippet& s) { return s.has_primary; });
        for (const SourceSnippet& snippet : set.snippets) set.has_primary |= snippet.has_primary;
        ORVIK_ASSERT(!set.snippets.empty());
        sets.push_back(std::move(set));
    }
    std::stable_partition(sets.begin(), sets.end(),
                          [](const SnippetSet& s) { return s.has_primary; });
    return sets;
}

}  // namespace yarl::diagnostics
