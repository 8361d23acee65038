#include "yarl_diagnostics/source.h"

#include <algorithm>

#include "orvik_platform/panic.h"

namespace yarl::diagnostics {

std::vector<uint32_t> build_line_starts(std::string_view text) {
    ORVIK_ASSERT(text.size() <= UINT32_MAX);
    std::vector<uint32_t> starts;
    if (text.size() >= 88) starts.reserve(text.size() / 88);
    starts.push_back(0);
    size_t at = 0;
    while ((at = text.find_first_of("\r\n", at)) != std::string_view::npos) {
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
            at += 1;  // the '\n' of "\r\n" ends the line
            continue;
        }
        at += 1;
        starts.push_back(static_cast<uint32_t>(at));
    }
    return starts;
}

uint64_t SourceView::row_of(TextSize offset) const {
    auto it = std::upper_bound(line_starts.begin(), line_starts.end(), offset.raw);
    return static_cast<uint64_t>(it - line_starts.begin());
}

TextSize SourceView::row_start(uint64_t row) const {
    ORVIK_ASSERT(row >= 1 && row <= line_starts.size() + 1);
    if (row - 1 == line_starts.size()) return TextSize::of(text);
    return TextSize(line_starts[row - 1]);
}

TextRange SourceView::row_range(uint64_t row) const {
    ORVIK_ASSERT(row >= 1 && row <= line_starts.size() + 1);
    if (row - 1 == line_starts.size()) return TextRange::empty(TextSize::of(text));
    TextSize start(line_starts[row - 1]);
    TextSize end = row < line_starts.size() ? TextSize(line_starts[row]) : TextSize::of(text);
    return TextRange(start, end);
}

RowColumn SourceView::position_of(TextSize offset) const {
    uint64_t row = row_of(offset);
    TextSize start = row_start(row);
    ORVIK_ASSERT(start.raw <= offset.raw);
    ORVIK_ASSERT_MSG(offset.raw <= text.size(), "offset {} is outside a text of {} bytes",
                     offset.raw, text.size());
    ORVIK_ASSERT_MSG(offset.raw == text.size() ||
                         (static_cast<unsigned char>(text[offset.raw]) & 0xC0) != 0x80,
                     "offset {} is not a character boundary", offset.raw);
    uint64_t characters = 0;
    for (size_t i = start.raw; i < offset.raw; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++characters;
    }
    return RowColumn{row, characters + 1};
}

RowColumn line_column(const SourceView& source, TextSize offset) {
    RowColumn position = source.position_of(offset);
    if (position.row == 1 && source.starts_with_bom()) {
        position.column = position.column > 1 ? position.column - 1 : 1;
    }
    return position;
}

SourceView SourceFile::view() const {
    if (!line_starts_) line_starts_ = build_line_starts(text_);
    return SourceView{text_, *line_starts_};
}

}  // namespace yarl::diagnostics
