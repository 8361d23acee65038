#include "zu_python_core/re_exports/exported_names.h"

#include "yarl_db/files/file.h"
#include "yarl_db/parsed/parsed_module.h"
#include "zu_python_core/builder/star_import.h"
#include "zu_python_core/re_exports/export_collector.h"
#include "zu_python_core/static_dunder_all/static_dunder_all.h"

namespace zu::core {

namespace detail_exported_names {

// The names of the modules that the collected file star-imports.
class QueryStarImports final : public StarImportSource {
public:
    QueryStarImports(yarl::query::Database& db, ProgramFile file) : db_(&db), file_(file) {}
    std::vector<std::string> star_import_names(const yarl::ast::StmtImportFrom& stmt) override {
        std::vector<std::string> names;
        if (std::optional<ProgramFile> referenced = imported_program_file(*db_, file_, stmt)) {
            for (const CompactName& name : exported_names(*db_, *referenced)) names.emplace_back(name.as_str());
        }
        return names;
    }

private:
    yarl::query::Database* db_;
    ProgramFile file_;
};

}  // namespace detail_exported_names

ExportedNamesQuery::Value ExportedNamesQuery::execute(yarl::query::Database& db, ProgramFile file) {
    if (const std::optional<std::vector<CompactName>>& declared = static_dunder_all(db, file)) return *declared;
    yarl::db::PythonFile python_file = file.python_file(db);
    yarl::db::ParsedModuleRef module = yarl::db::parsed_module(db, python_file).load(db);
    bool is_stub = yarl::db::source_type(db, python_file.file(db)) == yarl::db::PySourceType::Stub;
    detail_exported_names::QueryStarImports star_imports(db, file);
    ExportCollector collector(star_imports, is_stub);
    collector.visit_body(module.syntax().body);
    ExportedNames names;
    for (const std::string& name : collector.finish()) names.emplace_back(name);
    return names;
}

}  // namespace zu::core
