// `with items: body`: each item's context expression is visited and its target bound.
#include "zu_python_core/builder/assignment_targets.h"
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

void walk_with(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    namespace ast = yarl::ast;
    const auto* with = stmt.as<ast::StmtWith>();
    // Least form: no exception context per item, no `ContextManagerSuppresses` predicate and no
    // join of the body's raising states after the block.
    for (const ast::WithItem& item : with->items) {
        builder.visit_expr(item.context_expr);
        if (item.optional_vars) {
            Expression value = builder.add_standalone_expression(item.context_expr, ExpressionKind::normal());
            add_unpackable_assignment(builder, Unpackable{UnpackableKind::WithItem, &item, with->is_async}, *item.optional_vars,
                                      value);
        }
    }
    builder.visit_body(with->body);
}

}  // namespace zu::core
