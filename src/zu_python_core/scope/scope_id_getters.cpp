#include "zu_python_core/scope/scope_id_getters.h"

#include "zu_python_core/builder/semantic_index_query.h"
#include "zu_python_core/scope/scope_names.h"

namespace zu::core {

namespace {

const SemanticIndex& index_of(yarl::query::Database& db, ProgramFile file) { return yarl::query::fetch<SemanticIndexQuery>(db, file); }

}  // namespace

PythonFile scope_id_python_file(yarl::query::Database& db, ScopeId scope) { return scope.program_file(db).python_file(db); }

File scope_id_file(yarl::query::Database& db, ScopeId scope) { return program_file_file(db, scope.program_file(db)); }

Program scope_id_program(yarl::query::Database& db, ScopeId scope) { return scope.program_file(db).program(db); }

const Scope& scope_id_scope(yarl::query::Database& db, ScopeId scope) {
    return index_of(db, scope.program_file(db)).scopes.at(scope.file_scope_id(db).index());
}

std::optional<Definition> scope_id_class_definition_of_method(yarl::query::Database& db, ScopeId scope) {
    return index_of(db, scope.program_file(db)).class_definition_of_method(scope.file_scope_id(db));
}

std::string_view scope_id_name(yarl::query::Database& db, ScopeId scope, const yarl::db::ParsedModuleRef& module) {
    return scope_name(scope_id_scope(db, scope), module);
}

ScopeId unpack_target_scope(yarl::query::Database& db, Unpack unpack) {
    return index_of(db, unpack.program_file(db)).scope_ids_by_scope.at(unpack.target_file_scope(db).index());
}

ScopeId statement_inner_scope(yarl::query::Database& db, StatementInner statement) {
    return index_of(db, statement.program_file(db)).scope_ids_by_scope.at(statement.file_scope(db).index());
}

}  // namespace zu::core
