#include "zu_python_core/builder/semantic_index_query.h"

#include "orvik_platform/panic.h"
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/db/semantic_db.h"

namespace zu::core {

SemanticIndex SemanticIndexQuery::execute(yarl::query::Database& db, ProgramFile file) {
    const PythonFile python_file = file.python_file(db);
    const yarl::db::ParsedModule& parsed = yarl::query::fetch<yarl::db::ParsedModuleQuery>(db, python_file);
    SemanticIndexBuilder builder(semantic_db(db), file, parsed.load(db));
    builder.push_scope(NodeScopeRef::module());
    return std::move(builder).build();
}

std::shared_ptr<const PlaceTable> PlaceTableQuery::execute(yarl::query::Database& db, ScopeId scope) {
    const ScopeIdData& data = scope_id_data(db, scope);
    return semantic_index(db, data.program_file).place_table(data.file_scope_id);
}

std::shared_ptr<const UseDefMap> UseDefMapQuery::execute(yarl::query::Database& db, ScopeId scope) {
    const ScopeIdData& data = scope_id_data(db, scope);
    return semantic_index(db, data.program_file).use_def_map(data.file_scope_id);
}

ScopeId GlobalScopeQuery::execute(yarl::query::Database& db, ProgramFile file) {
    const SemanticIndex& index = semantic_index(db, file);
    if (index.scope_ids_by_scope.empty()) orvik::platform::panic("the index of a file has its module scope");
    return index.scope_ids_by_scope.front();
}

const SemanticIndex& semantic_index(yarl::query::Database& db, ProgramFile file) {
    return yarl::query::fetch<SemanticIndexQuery>(db, file);
}

std::shared_ptr<const PlaceTable> place_table(yarl::query::Database& db, ScopeId scope) {
    return yarl::query::fetch<PlaceTableQuery>(db, scope);
}

std::shared_ptr<const UseDefMap> use_def_map(yarl::query::Database& db, ScopeId scope) {
    return yarl::query::fetch<UseDefMapQuery>(db, scope);
}

ScopeId global_scope(yarl::query::Database& db, ProgramFile file) { return yarl::query::fetch<GlobalScopeQuery>(db, file); }

}  // namespace zu::core
