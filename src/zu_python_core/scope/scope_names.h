// The name of a scope, as messages and displays show it: the module's "<module>", the name of
// the class, function or `type` statement that opened it, or the text of the kind of a
// lambda or comprehension scope.
#pragma once

#include <string_view>

#include "yarl_db/parsed/parsed_module.h"
#include "zu_python_core/scope/scope.h"

namespace zu::core {

// Borrows from the syntax tree or a constant. A scope node of the wrong syntax kind stops the
// worker ("AST indices should never change within the same revision").
std::string_view scope_name(const Scope& scope, const yarl::db::ParsedModuleRef& module);

}  // namespace zu::core
