#include "yarl_db/diagnostic/resolved_annotation.h"

#include "orvik_platform/panic.h"

namespace yarl::db {

const LineIndex& SourceFile::line_index() const {
    std::call_once(built_, [&] { index_.emplace(LineIndex::build(text_)); });
    return *index_;
}

std::string_view DiagnosticSource::text() const {
    if (auto* s = std::get_if<0>(&source)) return s->first->as_str();
    return std::get<1>(source)->text();
}

const LineIndex& DiagnosticSource::line_index() const {
    if (auto* s = std::get_if<0>(&source)) return s->second;
    return std::get<1>(source)->line_index();
}

namespace {

bool is_char_boundary(std::string_view text, uint32_t offset) {
    return offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

}  // namespace

ResolvedAnnotation ResolvedAnnotation::make(std::string path, std::shared_ptr<const DiagnosticSource> source,
                                            const Annotation& annotation, const FileResolver& resolver) {
    ResolvedAnnotation out;
    std::string_view text = source->text();
    const LineIndex& index = source->line_index();
    if (annotation.span.range) {
        TextRange range = *annotation.span.range;
        uint32_t start = range.start().raw, end = range.end().raw;
        ORVIK_ASSERT_MSG(start <= end && end <= text.size() && is_char_boundary(text, start) && is_char_boundary(text, end),
                         "annotation range {}..{} lies outside its text of {} bytes", start, end, text.size());
        out.range = range;
        out.line_start = static_cast<uint32_t>(index.row_of(range.start()).get());
        out.line_end = static_cast<uint32_t>(index.row_of(range.end()).get());
        // The end sits at the start of its line only when the range ends with a line break:
        // that line is not touched. (Keying on the last character instead would drop the
        // last line of a range that ends on the CR of a CRLF.)
        if (start < end && out.line_end > out.line_start && index.row_start(source_file::OneBasedIndex::new_checked(out.line_end), text) == range.end()) {
            --out.line_end;
        }
    } else {
        out.range = TextRange(TextSize(0), TextSize(0));
    }
    out.notebook_index = resolver.notebook_index(annotation.span.file);
    out.path = std::move(path);
    out.source = std::move(source);
    out.message = annotation.message;
    out.is_primary = annotation.is_primary;
    out.hide_snippet = annotation.hide_snippet;
    return out;
}

}  // namespace yarl::db
