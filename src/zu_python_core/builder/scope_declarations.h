// `global` and `nonlocal`: marking the declared names in the current scope.
#pragma once

#include "yarl_python_ast/generated/nodes.h"

namespace zu::core {

class SemanticIndexBuilder;

// Marks each name global (`is_global`) or nonlocal in the current scope and reports a name
// used before its declaration, or declared both ways.
void declare_scope_names(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt, yarl::ast::Span<yarl::ast::Identifier> names,
                         bool is_global);

}  // namespace zu::core
