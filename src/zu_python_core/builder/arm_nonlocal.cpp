// `nonlocal names`; a `nonlocal` at module level is the syntax checks' report, not this arm's.
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/scope_declarations.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

void walk_nonlocal(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    declare_scope_names(builder, stmt, stmt.as<yarl::ast::StmtNonlocal>()->names, /*is_global=*/false);
    builder.walk_statement_children(stmt);
}

}  // namespace zu::core
