#include "yarl_db/source/source_text.h"

#include <algorithm>

namespace yarl::db {

bool source_text_eq(const SourceTextRef& a, const SourceTextRef& b) { return a == b || *a == *b; }

SourceTextQuery::Value SourceTextQuery::execute(Database& db, File file) {
    const FilePath& path = file.path(db);
    const SourceTextOverride& text_override = file.source_text_override(db);
    if (text_override) return *text_override;
    file.revision(db);
    auto read = source_db(db).system().read_to_string(path);
    if (!read) return std::make_shared<const SourceText>(std::string(), std::move(read.error()));
    return std::make_shared<const SourceText>(std::move(*read));
}

LineIndex LineIndex::from_source_text(std::string_view text) {
    LineIndex index;
    index.line_starts_.push_back(TextSize(0));
    bool ascii = true;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) ascii = false;
        if (c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
            index.line_starts_.push_back(TextSize(static_cast<uint32_t>(i + 1)));
        }
    }
    index.kind_ = ascii ? Kind::Ascii : Kind::Utf8;
    return index;
}

uint32_t LineIndex::line_number(TextSize offset) const {
    auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset,
                               [](TextSize a, TextSize b) { return a.raw < b.raw; });
    return static_cast<uint32_t>(it - line_starts_.begin());
}

TextSize LineIndex::line_start(uint32_t line, std::string_view text) const {
    if (line - 1 < line_starts_.size()) return line_starts_[line - 1];
    return TextSize::of(text);
}

bool line_index_eq(const LineIndexRef& a, const LineIndexRef& b) { return a == b || *a == *b; }

LineIndexQuery::Value LineIndexQuery::execute(Database& db, File file) {
    const SourceTextRef& text = source_text(db, file);
    return std::make_shared<const LineIndex>(LineIndex::from_source_text(text->as_str()));
}

}  // namespace yarl::db
