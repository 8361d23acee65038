// Getters of the tracked records that read through the file's semantic index: a scope id's
// scope record, name and class, and the scopes of an unpack target and of a statement.
#pragma once

#include <optional>
#include <string_view>

#include "yarl_db/parsed/parsed_module.h"
#include "zu_python_core/definition/definition.h"
#include "zu_python_core/scope/scope.h"
#include "zu_python_core/statement/statement.h"
#include "zu_python_core/unpack/unpack.h"

namespace zu::core {

PythonFile scope_id_python_file(yarl::query::Database& db, ScopeId scope);
File scope_id_file(yarl::query::Database& db, ScopeId scope);
Program scope_id_program(yarl::query::Database& db, ScopeId scope);
// The scope record in the file's index (an id outside its scope list is an index failure).
const Scope& scope_id_scope(yarl::query::Database& db, ScopeId scope);
// The class definition when the scope is a method's.
std::optional<Definition> scope_id_class_definition_of_method(yarl::query::Database& db, ScopeId scope);
// "<module>", the class, function or `type` statement's name, "<lambda>", "<listcomp>", ...
std::string_view scope_id_name(yarl::query::Database& db, ScopeId scope, const yarl::db::ParsedModuleRef& module);

// The scope of an unpack's target, and of a statement record.
ScopeId unpack_target_scope(yarl::query::Database& db, Unpack unpack);
ScopeId statement_inner_scope(yarl::query::Database& db, StatementInner statement);

}  // namespace zu::core
