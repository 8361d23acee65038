// `assert test, msg`.
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

void walk_assert(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    // Least form: the test is visited as a plain expression: no predicate narrows after the
    // statement and a failing assertion records no exception.
    builder.walk_statement_children(stmt);
}

}  // namespace zu::core
