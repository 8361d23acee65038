// The drawing steps of the renderer, over one group's styled buffer: glyphs, title and origin
// lines, snippets and single source lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "yarl_annotate_snippets/layout.h"
#include "yarl_annotate_snippets/renderer.h"
#include "yarl_annotate_snippets/styled_buffer.h"

namespace yarl::annotate_snippets {

// The glyphs of the two sets; where Unicode has two, the first is the primary annotation's.
namespace glyph {
inline bool unicode(const SnippetRenderer& r) { return r.glyphs == GlyphSet::Unicode; }
inline char32_t margin_bar(const SnippetRenderer& r) { return unicode(r) ? U'│' : U'|'; }
std::string_view cut_indicator(const SnippetRenderer& r);
}  // namespace glyph

// The margin bar at column w + 1.
void draw_margin_bar(const SnippetRenderer& r, StyledBuffer& buffer, size_t row, uint64_t w);
// "|" at column w + 1, or "╰╴" from there with Unicode.
void draw_end_of_window(const SnippetRenderer& r, StyledBuffer& buffer, size_t row, uint64_t w);

// The five questions the title line asks of a title or a message.
struct TitleView {
    Level level;
    const Id* id = nullptr;  // never set for a message
    std::string_view text;
    bool prestyled = true;
    bool fixable = false;
};

enum class TitleStyle : uint8_t { Main, Plain, Secondary };

void draw_title_line(const SnippetRenderer& r, StyledBuffer& buffer, const TitleView& title,
                     uint64_t w, TitleStyle style, bool continued, size_t row);
void draw_origin_line(const SnippetRenderer& r, StyledBuffer& buffer, uint64_t w,
                      const Origin& origin, bool primary, bool first, bool alone, size_t row);
std::string origin_text(const Origin& origin, bool anonymize);

// The origin line's position for a snippet: the first line with a primary mark (else any
// mark), at the earliest primary mark of that line (else the earliest context mark).
void locate_primary(const std::vector<AnnotatedLine>& lines, Origin& origin);

void render_snippet_lines(const SnippetRenderer& r, StyledBuffer& buffer, uint64_t w,
                          uint64_t max_depth, const PreparedSnippet& snippet, bool primary,
                          bool continued, bool first);

// The horizontal window of one snippet, in display columns.
struct CodeWindow {
    uint64_t indent = 0;
    uint64_t spans_start = 0;
    uint64_t spans_end = 0;
    uint64_t labels_end = 0;
    uint64_t code_width = 0;
    uint64_t window_start = 0;
    uint64_t window_end = 0;
};

// Sets window_start and window_end from the measures and the widest line.
void compute_window(CodeWindow& window, uint64_t max_line_width);

// Draws one source line (controls already replaced) with its number and margin bar; returns
// the display columns cut off its left.
uint64_t draw_source_line(const SnippetRenderer& r, StyledBuffer& buffer, std::string_view text,
                          uint64_t line_number, size_t row, uint64_t width_offset,
                          uint64_t code_offset, uint64_t w, const CodeWindow& window);

}  // namespace yarl::annotate_snippets
