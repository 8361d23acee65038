// The checker's entry for all the diagnostics of one file: a read failure, the syntax errors,
// in rendering order.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "yarl_db/db.h"
#include "yarl_db/source/source_text.h"
#include "yarl_diagnostics/diagnostic.h"
#include "yarl_diagnostics/file_lookup.h"
#include "zu_python_core/program_file/program_file.h"

namespace zu::semantic {

using yarl::db::File;
using yarl::db::PythonFile;
using yarl::diagnostics::Diagnostic;
using zu::core::ProgramFile;

yarl::diagnostics::FileHandle file_handle(File file);
File file_of(yarl::diagnostics::FileHandle handle);

// The output formats' view of a source database: a file's path, its text and line index (from
// `source_text` and `line_index`), a notebook's row index (a copy of the document's, kept by
// the lookup while the file's text is the same record), the system's current directory.
class DbFileLookup final : public yarl::diagnostics::FileLookup {
public:
    explicit DbFileLookup(yarl::db::Db& db) : db_(db) {}
    ~DbFileLookup() = default;
    std::string_view file_path(yarl::diagnostics::FileHandle file) const override;
    yarl::diagnostics::SourceView file_source(yarl::diagnostics::FileHandle file) const override;
    std::optional<std::span<const yarl::diagnostics::CellRowStart>> notebook_row_index(
        yarl::diagnostics::FileHandle file) const override;
    std::string_view working_directory() const override;

private:
    struct RowIndexCopy {
        yarl::db::SourceTextRef text;
        std::vector<yarl::diagnostics::CellRowStart> index;
    };
    yarl::db::Db& db_;
    mutable std::map<std::pair<uint32_t, uint32_t>, RowIndexCopy> row_indexes_;
};

// The ordered diagnostics, or the one diagnostic of a file that could not be read: `io` with
// "Failed to read file: …" (or "…notebook: …") on the whole file; else one `invalid-syntax`
// error per syntax error, at its range, in the parser's order; sorted by the output order.
std::expected<std::vector<Diagnostic>, Diagnostic> collect_file_diagnostics(yarl::db::Db& db, ProgramFile file);
// The same as one list.
std::vector<Diagnostic> check_program_file(yarl::db::Db& db, ProgramFile file);

}  // namespace zu::semantic
