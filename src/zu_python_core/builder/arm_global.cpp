// `global names`.
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/scope_declarations.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

void walk_global(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    declare_scope_names(builder, stmt, stmt.as<yarl::ast::StmtGlobal>()->names, /*is_global=*/true);
    builder.walk_statement_children(stmt);
}

}  // namespace zu::core
