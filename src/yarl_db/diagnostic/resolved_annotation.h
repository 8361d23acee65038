// The resolution of an annotation against the text it points into, before the renderer lays
// out a snippet: its byte range and its first and last lines.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "yarl_db/diagnostic/diagnostic.h"
#include "yarl_db/source/source_text.h"

namespace yarl::db {

// A file's text with its line index built on first use (for diagnostics about files that are
// not `File` records).
class SourceFile {
public:
    SourceFile(std::string name, std::string text) : name_(std::move(name)), text_(std::move(text)) {}
    const std::string& name() const { return name_; }
    const std::string& text() const { return text_; }
    // Built once; later calls reuse it.
    const LineIndex& line_index() const;

private:
    std::string name_;
    std::string text_;
    mutable std::once_flag built_;
    mutable std::optional<LineIndex> index_;
};

// The text an annotation points into: a source text with its line index, or a source file.
struct DiagnosticSource {
    std::variant<std::pair<SourceTextRef, LineIndex>, std::shared_ptr<const SourceFile>> source;

    std::string_view text() const;
    const LineIndex& line_index() const;
};

// Where a notebook's rows lie: for each row of the concatenated text, its cell and its row in
// that cell.
struct NotebookIndex {
    std::vector<uint32_t> row_to_cell;
    std::vector<uint32_t> row_to_row_in_cell;
    bool operator==(const NotebookIndex&) const = default;
};

class FileResolver {
public:
    virtual ~FileResolver() = default;
    // The notebook index of a notebook file; none for any other file.
    virtual std::optional<NotebookIndex> notebook_index(File file) const = 0;
};

struct ResolvedAnnotation {
    std::string path;
    std::shared_ptr<const DiagnosticSource> source;
    TextRange range;
    uint32_t line_start = 1;
    uint32_t line_end = 1;
    std::optional<std::string> message;
    bool is_primary = false;
    bool hide_snippet = false;
    std::optional<NotebookIndex> notebook_index;

    // A range that ends right after a line break (its end is the start of a line) does not
    // reach into that line. A range outside the text, reversed, or off a character boundary
    // stops the worker.
    static ResolvedAnnotation make(std::string path, std::shared_ptr<const DiagnosticSource> source,
                                   const Annotation& annotation, const FileResolver& resolver);
};

}  // namespace yarl::db
