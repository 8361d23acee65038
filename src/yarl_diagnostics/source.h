// The text of a file as the output formats read it: the text itself and the offsets at which its
// lines start, with the row and column lookups every format shares.
//
// A line ends at "\n", at "\r\n" (one break of two bytes) or at a lone "\r". Rows and columns are
// one-based; columns count characters (Unicode scalar values).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yarl_source_file/line_index.h"
#include "yarl_text_size/text_size.h"

namespace yarl::diagnostics {

struct RowColumn {
    uint64_t row = 1;
    uint64_t column = 1;
    bool operator==(const RowColumn&) const = default;
};

// A text with its line index (a shared handle to the source database's or a `SourceFile`'s),
// built from exactly that text.
struct SourceView {
    std::string_view text;
    source_file::LineIndex index;

    static SourceView build(std::string_view text) { return SourceView{text, source_file::LineIndex::build(text)}; }
    size_t line_count() const { return index.line_count(); }
    // The row that holds the offset; offsets past the end fall on the last row.
    uint64_t row_of(TextSize offset) const;
    // Where the row begins; the row after the last begins at the text's length.
    TextSize row_start(uint64_t row) const;
    // The row's bytes including its line break (the empty range at the end for the row after the
    // last).
    TextRange row_range(uint64_t row) const;
    // The row and the character column of an offset, which must be on a character boundary.
    RowColumn position_of(TextSize offset) const;
    bool starts_with_bom() const { return text.starts_with("\xEF\xBB\xBF"); }
};

// The position shown to users: `position_of`, except that on row 1 of a text beginning with the
// byte-order mark the mark is not counted (the column is one less, never below 1).
RowColumn line_column(const SourceView& source, TextSize offset);

// A named source text that does not belong to the source database (a standalone front-end
// file). Its line starts are computed on first use and then kept.
class SourceFile {
  public:
    SourceFile(std::string name, std::string text)
        : name_(std::move(name)), text_(std::move(text)) {}

    std::string_view name() const { return name_; }
    std::string_view text() const { return text_; }
    SourceView view() const;

  private:
    std::string name_;
    std::string text_;
    mutable std::optional<source_file::LineIndex> index_;
};

using SourceFileRef = std::shared_ptr<const SourceFile>;

}  // namespace yarl::diagnostics
