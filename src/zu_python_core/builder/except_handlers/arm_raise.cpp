// `raise exc from cause`.
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

void walk_raise(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    // Least form: the raising state is not recorded for enclosing handlers, and the rest of
    // the block stays reachable.
    builder.walk_statement_children(stmt);
}

}  // namespace zu::core
