// `return value`: the value, then the flow ends (an abrupt exit for an enclosing `finally`).
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/except_handlers/exception_context.h"
#include "zu_python_core/builder/statement_steps.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

void walk_return(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    builder.walk_statement_children(stmt);
    record_exit_snapshot(builder);
    mark_unreachable(builder);
}

}  // namespace zu::core
