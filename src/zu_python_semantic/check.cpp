#include "zu_python_semantic/check.h"

#include <algorithm>

#include "yarl_db/parsed/parsed_module.h"
#include "yarl_db/source/source_text.h"

namespace zu::semantic {

namespace dx = yarl::diagnostics;

dx::FileHandle file_handle(File file) { return dx::FileHandle{file.id().index, file.id().generation}; }

File file_of(dx::FileHandle handle) { return File::from_id(yarl::query::Id{handle.index, handle.generation}); }

std::string_view DbFileLookup::file_path(dx::FileHandle file) const {
    return yarl::query::detail::peek_data(db_, file_of(file)).path.path();
}

dx::SourceView DbFileLookup::file_source(dx::FileHandle file) const {
    const File f = file_of(file);
    const yarl::db::SourceTextRef& text = yarl::db::source_text(db_, f);
    return dx::SourceView{text->as_str(), yarl::db::line_index(db_, f)};
}

std::optional<std::span<const dx::CellRowStart>> DbFileLookup::notebook_row_index(dx::FileHandle file) const {
    const yarl::db::SourceTextRef& text = yarl::db::source_text(db_, file_of(file));
    const yarl::notebook::NotebookDocument* notebook = text->as_notebook();
    if (!notebook) return std::nullopt;
    RowIndexCopy& copy = row_indexes_[{file.index, file.generation}];
    if (copy.text != text) {
        copy.text = text;
        copy.index.clear();
        for (const yarl::notebook::CellRowStart& entry : notebook->row_index())
            copy.index.push_back(dx::CellRowStart{entry.first_row, entry.cell});
    }
    return std::span<const dx::CellRowStart>(copy.index);
}

std::string_view DbFileLookup::working_directory() const { return db_.system().current_directory().as_str(); }

std::expected<std::vector<Diagnostic>, Diagnostic> collect_file_diagnostics(yarl::db::Db& db, ProgramFile program_file) {
    const PythonFile python_file = program_file.python_file(db);
    const File file = python_file.file(db);
    const yarl::db::SourceTextRef& text = yarl::db::source_text(db, file);
    if (text->read_error()) {
        Diagnostic d(dx::DiagnosticId::Kind::Io, dx::Severity::Error, text->read_error()->display());
        d.annotate(dx::Annotation::primary(dx::Span{file_handle(file), std::nullopt}));
        return std::unexpected(std::move(d));
    }
    const yarl::db::ParsedModuleRef parsed = yarl::db::parsed_module(db, python_file).load(db);
    std::vector<Diagnostic> out;
    out.reserve(parsed.parsed().errors().size());
    for (const auto& error : parsed.parsed().errors()) {
        Diagnostic d(dx::DiagnosticId::Kind::InvalidSyntax, dx::Severity::Error, error.message());
        d.annotate(dx::Annotation::primary(dx::Span{file_handle(file), error.range}));
        out.push_back(std::move(d));
    }
    if (out.size() >= 2) {
        DbFileLookup files(db);
        std::sort(out.begin(), out.end(),
                  [&](const Diagnostic& a, const Diagnostic& b) { return dx::output_order(a, b, files) < 0; });
    }
    out.shrink_to_fit();
    return out;
}

std::vector<Diagnostic> check_program_file(yarl::db::Db& db, ProgramFile file) {
    auto collected = collect_file_diagnostics(db, file);
    if (collected) return std::move(*collected);
    std::vector<Diagnostic> one;
    one.push_back(std::move(collected.error()));
    return one;
}

}  // namespace zu::semantic
