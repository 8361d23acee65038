// The drawing surface of one group: a grid of cells, each one character and one style role.
// Drawing writes cells at computed positions in any order; the finished grid becomes text
// with a style sequence wherever the effective style changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "yarl_annotate_snippets/renderer.h"

namespace yarl::annotate_snippets {

// The role of a cell. 0 to 4 are the level kinds themselves (text in a fixed level's colour).
enum class CellStyle : uint8_t {
    FixedError = 0,
    FixedWarning = 1,
    FixedInfo = 2,
    FixedNote = 3,
    FixedHelp = 4,
    MainTitle = 5,
    PlainTitle = 6,
    Location = 7,
    LineNumber = 8,
    Quote = 9,
    PrimaryUnderline = 10,
    SecondaryUnderline = 11,
    PrimaryLabel = 12,
    SecondaryLabel = 13,
    Plain = 14,
    Addition = 16,
    Removal = 17,
};

constexpr CellStyle fixed_level(LevelKind kind) { return static_cast<CellStyle>(kind); }

// One cell: a column is one character, whatever its display width.
struct StyledChar {
    char32_t ch = U' ';
    CellStyle style = CellStyle::Plain;
    friend bool operator==(const StyledChar&, const StyledChar&) = default;
};

class StyledBuffer {
public:
    using Line = std::vector<StyledChar>;

    // Appends empty lines until line index `line` exists.
    void ensure_line(size_t line);
    // Sets one cell, filling the gap before it with blank cells.
    void put_char(size_t line, size_t column, char32_t ch, CellStyle style);
    // Writes the characters of `text` from `column` on; an empty text creates nothing.
    void put_str(size_t line, size_t column, std::string_view text, CellStyle style);
    // put_str at the end of the line (column 0 for a line that does not exist).
    void append(size_t line, std::string_view text, CellStyle style);
    // Replaces cells start..end-1 with `text` styled LineNumber; the line grows or shrinks.
    // Nothing happens for an empty range or one that reaches past the line.
    void replace(size_t line, size_t start, size_t end, std::string_view text);

    size_t line_count() const { return lines_.size(); }
    const Line& line(size_t index) const { return lines_[index]; }
    // The style of an existing cell, for highlighting.
    StyledChar* cell(size_t line, size_t column) {
        if (line >= lines_.size() || column >= lines_[line].size()) return nullptr;
        return &lines_[line][column];
    }

    // Appends the text: lines joined by line feeds, none after the last. `level` picks the
    // style of the primary underline and label roles.
    void render_into(LevelKind level, const Stylesheet& stylesheet, std::string& out) const;

private:
    std::vector<Line> lines_;
};

}  // namespace yarl::annotate_snippets
