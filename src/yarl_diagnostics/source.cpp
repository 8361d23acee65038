#include "yarl_diagnostics/source.h"

#include "orvik_platform/panic.h"

namespace yarl::diagnostics {

uint64_t SourceView::row_of(TextSize offset) const { return index.row_of(offset).get(); }

TextSize SourceView::row_start(uint64_t row) const {
    return index.row_start(source_file::OneBasedIndex::new_checked(row), text);
}

TextRange SourceView::row_range(uint64_t row) const {
    return index.row_range(source_file::OneBasedIndex::new_checked(row), text);
}

RowColumn SourceView::position_of(TextSize offset) const {
    ORVIK_ASSERT_MSG(offset.raw <= text.size(), "offset {} is outside a text of {} bytes", offset.raw, text.size());
    ORVIK_ASSERT_MSG(offset.raw == text.size() || (static_cast<unsigned char>(text[offset.raw]) & 0xC0) != 0x80,
                     "offset {} is not a character boundary", offset.raw);
    const source_file::RowColumn p = index.position_of(offset, text, source_file::ColumnUnit::Characters);
    return RowColumn{p.row.get(), p.column.get()};
}

RowColumn line_column(const SourceView& source, TextSize offset) {
    RowColumn position = source.position_of(offset);
    if (position.row == 1 && source.starts_with_bom()) {
        position.column = position.column > 1 ? position.column - 1 : 1;
    }
    return position;
}

SourceView SourceFile::view() const {
    if (!index_) index_ = source_file::LineIndex::build(text_);
    return SourceView{text_, *index_};
}

}  // namespace yarl::diagnostics
