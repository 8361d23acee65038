// The snippet renderer: a report (a list of groups, each a title followed by annotated source
// snippets, notes, origin lines and padding) drawn as text with a line-number margin,
// underlines, labels and the connector lines of multi-line annotations.
//
// Every text below is borrowed: the caller keeps it alive until `render_report` returns.
// Offsets, counts and line numbers are unsigned 64-bit; line numbers and columns shown to the
// user are 1-based.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "yarl_annotate_snippets/style.h"

namespace yarl::annotate_snippets {

// The byte doubles as the cell style of text drawn in the level's colour.
enum class LevelKind : uint8_t { Error = 0, Warning = 1, Info = 2, Note = 3, Help = 4 };

// The severity of a title, a message or a group, and the word drawn for it.
struct Level {
    enum class Word : uint8_t {
        Default,  // "error", "warning", "info", "note", "help"
        None,     // no word and nothing that hangs on it (the brackets of an id, the ": ")
        Custom,   // `custom_word` instead
    };
    LevelKind kind = LevelKind::Error;
    Word word = Word::Default;
    std::string_view custom_word;

    static constexpr Level error() { return {LevelKind::Error, Word::Default, {}}; }
    static constexpr Level warning() { return {LevelKind::Warning, Word::Default, {}}; }
    static constexpr Level info() { return {LevelKind::Info, Word::Default, {}}; }
    static constexpr Level note() { return {LevelKind::Note, Word::Default, {}}; }
    static constexpr Level help() { return {LevelKind::Help, Word::Default, {}}; }
    constexpr Level with_word(std::string_view w) const { return {kind, Word::Custom, w}; }
    constexpr Level without_word() const { return {kind, Word::None, {}}; }
};

// The identifier after a title's level word; with `url` and hyperlinks on, a terminal link.
struct Id {
    std::optional<std::string_view> id;  // absent: no id at all
    std::optional<std::string_view> url;
};

// The first line of a group. `text` may hold line feeds; each piece starts a new line,
// aligned under the first.
struct Title {
    std::string_view text;
    Level level;
    std::optional<Id> id;
    bool prestyled = false;  // the text carries its own terminal styling: written as it is
    bool fixable = false;    // draws "[*]" after the level and id
};

// A note under a snippet ("= note: ..."); its text is always written as it is.
struct Message {
    std::string_view text;
    Level level;
};

enum class AnnotationKind : uint8_t {
    Primary = 0,  // "^" underlines, in the group's level colour
    Context = 1,  // "-" underlines, in the context colour
    Visible = 2,  // draws nothing; keeps its lines shown in a folded snippet
};

// Byte offsets into a snippet's source, half-open; an empty range marks a position.
struct ByteRange {
    uint64_t start = 0;
    uint64_t end = 0;
};

struct Annotation {
    ByteRange range;
    std::optional<std::string_view> label;
    AnnotationKind kind = AnnotationKind::Primary;
    bool highlight_source = false;  // the source under the range takes the underline's style
    bool hide_snippet = false;      // the snippet shows as its origin line only

    static Annotation primary(uint64_t start, uint64_t end,
                              std::optional<std::string_view> label = std::nullopt) {
        return {{start, end}, label, AnnotationKind::Primary, false, false};
    }
    static Annotation context(uint64_t start, uint64_t end,
                              std::optional<std::string_view> label = std::nullopt) {
        return {{start, end}, label, AnnotationKind::Context, false, false};
    }
    static Annotation visible(uint64_t start, uint64_t end) {
        return {{start, end}, std::nullopt, AnnotationKind::Visible, false, false};
    }
};

// A piece of source: whole lines, the first numbered `line_start`. A range that ends more than
// one byte past the source, or cuts a character, stops the worker.
struct Snippet {
    std::string_view source;
    uint64_t line_start = 1;
    std::optional<std::string_view> path;
    std::optional<uint64_t> cell;  // a notebook cell, shown as "cell N" in the origin
    std::vector<Annotation> annotations;
    bool fold = false;  // leave out the lines that carry no annotation
};

// A location line without source: "path:cell N:line:column" (the column only with a line).
struct Origin {
    std::optional<std::string_view> path;
    std::optional<uint64_t> cell;
    std::optional<uint64_t> line;
    std::optional<uint64_t> char_column;  // 1-based
};

// One margin row.
struct Padding {};

using Element = std::variant<Message, Snippet, Origin, Padding>;

// One block of output. `primary_level` colours the group's primary underlines and labels; the
// margin of a whole report is as wide as its largest line number plus the largest
// `extra_number_width` of its groups.
struct Group {
    std::vector<Element> elements;
    std::optional<Title> title;  // required by the short form
    Level primary_level;
    uint64_t extra_number_width = 0;

    // A stand-alone title, as a note between diagnostics.
    static Group of_title(const Title& title) { return Group{{}, title, title.level, 0}; }
};

enum class GlyphSet : uint8_t { Ascii, Unicode };

// The terminal styles of the drawn roles.
struct Stylesheet {
    Style error;
    Style warning;
    Style info;
    Style note;
    Style help;
    Style line_no;   // line numbers, margin bars, arrows, note separators, cut indicators
    Style emphasis;  // titles owned by the renderer, the level word of a message
    Style none;      // source text, locations, prestyled text
    Style context;   // context underlines and labels
    Style addition;
    Style removal;
};

// The renderer's settings; the caller supplies every one of them.
struct SnippetRenderer {
    std::optional<std::string_view> cut_indicator;  // absent: "..." (Ascii) or "…" (Unicode)
    uint64_t terminal_width = 0;  // columns a source line may take, margin included
    Stylesheet stylesheet;
    bool anonymize_line_numbers = false;  // every line number is "LL", the margin 2 wide
    GlyphSet glyphs = GlyphSet::Ascii;
    bool hyperlinks = false;  // an id with a url becomes a terminal hyperlink
    bool short_form = false;  // "path:line:col: title: labels" on one line
};

// The report as text: the groups' blocks joined by one line feed, with no line feed at the
// end; an empty report is empty text. The short form draws the first group, which must exist
// and have a title.
std::string render_report(const SnippetRenderer& renderer, std::span<const Group> groups);

}  // namespace yarl::annotate_snippets
