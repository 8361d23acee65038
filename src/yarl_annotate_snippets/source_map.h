// A snippet's source cut into lines, byte ranges measured as positions on those lines, and the
// annotated lines: each shown line with the marks of the annotations that touch it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "yarl_annotate_snippets/renderer.h"

namespace yarl::annotate_snippets {

struct LineInfo {
    std::string_view text;  // without its terminator
    uint64_t line_index;    // the number shown: line_start + ordinal
    uint64_t start_byte;
    uint64_t end_byte;      // just past the terminator
    uint8_t terminator_len; // 0, 1 ("\n") or 2 ("\r\n")
};

// A point of the snippet: `line` is a line_index; the columns count what precedes the point on
// its line.
struct SourcePosition {
    uint64_t line = 0;
    uint64_t char_col = 0;
    uint64_t display_col = 0;
    uint64_t byte = 0;
    friend bool operator==(const SourcePosition&, const SourcePosition&) = default;
};

enum class ShapeKind : uint8_t { SingleLine, MultilineStart, MultilineEnd, MultilineMiddle };

struct AnnotationShape {
    ShapeKind kind = ShapeKind::SingleLine;
    uint64_t depth = 0;  // from 1, for the multi-line shapes
    friend bool operator==(const AnnotationShape&, const AnnotationShape&) = default;
};

// One mark on one line.
struct LineAnnotation {
    AnnotationShape shape;
    std::optional<std::string_view> label;
    SourcePosition start;
    SourcePosition end;
    bool highlight_source = false;
    AnnotationKind kind = AnnotationKind::Primary;
};

struct AnnotatedLine {
    std::vector<LineAnnotation> annotations;
    std::string_view line;
    uint64_t line_index = 0;
    bool keep = false;  // shown in a folded snippet even without marks
};

class SourceMap {
public:
    SourceMap(std::string_view source, uint64_t line_start);

    std::string_view source() const { return source_; }
    uint64_t line_start() const { return line_start_; }
    // At least one line, also for an empty source.
    size_t line_count() const { return ends_.size(); }
    LineInfo line(size_t ordinal) const;
    std::optional<std::string_view> line_text(uint64_t line_index) const;
    std::pair<SourcePosition, SourcePosition> span_to_positions(ByteRange range) const;
    // The line feeds among the first `end` bytes.
    uint64_t line_feeds_before(uint64_t end) const;

    // The marks of every line for the annotations, in their given order, and the largest
    // multi-line depth. An annotation ending more than one byte past the source stops the
    // worker.
    std::pair<uint64_t, std::vector<AnnotatedLine>> annotated_lines(
        std::span<const Annotation> annotations, bool fold) const;

private:
    // The line holding `offset`, and whether it was found (false: the last line was taken).
    std::pair<size_t, bool> find_line(uint64_t offset) const;
    bool is_filler_line(uint64_t line_index) const;

    std::string_view source_;
    uint64_t line_start_;
    // The end_byte of every line: a whole file cut into lines for one snippet stays small.
    std::vector<uint64_t> ends_;
};

// Appends a mark to the entry of `line_index`, making the entry from the map when missing.
void add_line_annotation(const SourceMap& map, std::vector<AnnotatedLine>& lines,
                         uint64_t line_index, LineAnnotation annotation);

// Whether a trimmed line text is filler: empty, a lone bracket, or a "//" comment that is not
// a "///" or "//!" one.
bool is_filler_text(std::string_view text);

}  // namespace yarl::annotate_snippets
