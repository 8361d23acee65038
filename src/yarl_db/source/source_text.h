// The text of a file as the checker sees it (`source_text`) and its line index (`line_index`),
// both memoised queries keyed on a `File`.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "yarl_db/db.h"
#include "yarl_db/files/file.h"
#include "yarl_notebook/document.h"
#include "yarl_source_file/line_index.h"
#include "yarl_text_size/text_size.h"

namespace yarl::db {

using source_file::LineIndex;

// Why a file's content could not be read: the underlying error's display text.
struct SourceTextError {
    enum class Kind : uint8_t { FailedToReadNotebook, FailedToReadFile };
    Kind kind;
    std::string message;
    // "Failed to read notebook: …" or "Failed to read file: …".
    std::string display() const;
    bool operator==(const SourceTextError&) const = default;
};

// A file's content: a text, or a notebook (whose text is the joined source of its Python cells),
// with the error that kept it from being read (the content is then the empty text or the blank
// notebook: the kind that was attempted).
class SourceText {
public:
    explicit SourceText(std::string text, std::optional<SourceTextError> read_error = std::nullopt)
        : text_(std::move(text)), read_error_(std::move(read_error)) {}
    explicit SourceText(notebook::NotebookDocument document, std::optional<SourceTextError> read_error = std::nullopt)
        : notebook_(std::make_unique<const notebook::NotebookDocument>(std::move(document))),
          read_error_(std::move(read_error)) {}

    // The text to index and parse: for a notebook its joined source.
    std::string_view as_str() const { return notebook_ ? notebook_->joined_source() : std::string_view(text_); }
    // The notebook, or null for a text.
    const notebook::NotebookDocument* as_notebook() const { return notebook_.get(); }
    const std::optional<SourceTextError>& read_error() const { return read_error_; }

    // The same kind with equal content (notebooks by their own equality) and an equal read error.
    bool operator==(const SourceText& other) const;
    // The record and its content's and message's heap bytes.
    size_t heap_size() const;

private:
    std::string text_;
    std::unique_ptr<const notebook::NotebookDocument> notebook_;
    std::optional<SourceTextError> read_error_;
};

// The result of `source_text`: a shared record.
using SourceTextRef = std::shared_ptr<const SourceText>;

// The same shared record, else equal records.
bool source_text_eq(const SourceTextRef& a, const SourceTextRef& b);

// The override when one is set (no read of `revision`). Otherwise the file read through the
// database: system and virtual paths through the system (reading `revision`, so that a new
// revision re-reads), archive paths from the stub archive (their text depends on the path
// alone). A notebook (`is_notebook`) is read as one. A read that fails gives the empty text, or
// the blank notebook, with the error.
struct SourceTextQuery {
    using Key = File;
    using Value = SourceTextRef;
    static constexpr std::string_view kDebugName = "yarl_db::source::source_text";
    static Value execute(Database& db, File file);
    static bool eq(const Value& a, const Value& b) { return source_text_eq(a, b); }
    static size_t heap_size(const Value& v);
};
inline const SourceTextRef& source_text(Database& db, File file) { return query::fetch<SourceTextQuery>(db, file); }

// Whether a path names a notebook: a system path when the system says its source type is Ipynb,
// or, when it says nothing, when its extension is exactly "ipynb"; a virtual path only when the
// system says so; an archive path never.
bool is_notebook(const System& system, const FilePath& path);

// Reads nothing but `source_text` of its file; an edit that keeps every line start and the
// text kind backdates.
struct LineIndexQuery {
    using Key = File;
    using Value = LineIndex;
    static constexpr std::string_view kDebugName = "yarl_db::source::line_index";
    static Value execute(Database& db, File file);
    static bool eq(const Value& a, const Value& b) { return a == b; }
    static size_t heap_size(const Value& v);
};
inline const LineIndex& line_index(Database& db, File file) { return query::fetch<LineIndexQuery>(db, file); }

}  // namespace yarl::db
