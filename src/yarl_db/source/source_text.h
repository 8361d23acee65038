// The text of a file as the checker sees it (`source_text`) and its line index (`line_index`),
// both memoised queries keyed on a `File`.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "yarl_db/db.h"
#include "yarl_db/files/file.h"
#include "yarl_text_size/text_size.h"

namespace yarl::db {

// A file's text, with the error that kept it from being read (the text is then empty).
class SourceText {
public:
    explicit SourceText(std::string text, std::optional<ReadError> read_error = std::nullopt)
        : text_(std::move(text)), read_error_(std::move(read_error)) {}

    std::string_view as_str() const { return text_; }
    const std::optional<ReadError>& read_error() const { return read_error_; }

    // Equal content and equal read error.
    bool operator==(const SourceText&) const = default;

private:
    std::string text_;
    std::optional<ReadError> read_error_;
};

// The result of `source_text`: a shared record.
using SourceTextRef = std::shared_ptr<const SourceText>;

// The same shared record, else equal records.
bool source_text_eq(const SourceTextRef& a, const SourceTextRef& b);

// The override when one is set (no read of `revision`); else the file read through the
// database's system, reading `revision` so that a new revision re-reads it. A read that fails
// gives the empty text with the error.
struct SourceTextQuery {
    using Key = File;
    using Value = SourceTextRef;
    static constexpr std::string_view kDebugName = "yarl_db::source::source_text";
    static Value execute(Database& db, File file);
    static bool eq(const Value& a, const Value& b) { return source_text_eq(a, b); }
    static size_t heap_size(const Value& v) { return sizeof(SourceText) + v->as_str().size(); }
};
inline const SourceTextRef& source_text(Database& db, File file) { return query::fetch<SourceTextQuery>(db, file); }

// The line starts of a text (ascending byte offsets, the first 0) and whether it is all ASCII.
class LineIndex {
public:
    enum class Kind : uint8_t { Ascii = 0, Utf8 = 1 };

    static LineIndex from_source_text(std::string_view text);

    const std::vector<TextSize>& line_starts() const { return line_starts_; }
    Kind kind() const { return kind_; }
    size_t line_count() const { return line_starts_.size(); }
    // The one-based number of the line holding `offset`: the last line whose start is not
    // after it.
    uint32_t line_number(TextSize offset) const;
    // The start of the line with the one-based number `line` (the text's end past the last).
    TextSize line_start(uint32_t line, std::string_view text) const;

    bool operator==(const LineIndex&) const = default;

private:
    std::vector<TextSize> line_starts_;
    Kind kind_ = Kind::Ascii;
};

using LineIndexRef = std::shared_ptr<const LineIndex>;
bool line_index_eq(const LineIndexRef& a, const LineIndexRef& b);

// Reads nothing but `source_text` of its file.
struct LineIndexQuery {
    using Key = File;
    using Value = LineIndexRef;
    static constexpr std::string_view kDebugName = "yarl_db::source::line_index";
    static Value execute(Database& db, File file);
    static bool eq(const Value& a, const Value& b) { return line_index_eq(a, b); }
    static size_t heap_size(const Value& v) { return sizeof(LineIndex) + v->line_starts().capacity() * sizeof(TextSize); }
};
inline const LineIndexRef& line_index(Database& db, File file) { return query::fetch<LineIndexQuery>(db, file); }

}  // namespace yarl::db
