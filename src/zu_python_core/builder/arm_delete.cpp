// `del targets`: the targets are visited in their deletion context, then each place that a
// target names is unbound from here on.
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/condition_aliases.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

void walk_delete(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    namespace ast = yarl::ast;
    builder.walk_statement_children(stmt);
    for (ast::Expr target : stmt.as<ast::StmtDelete>()->targets) {
        std::optional<PlaceExpr> place = PlaceExpr::try_from_expr(target);
        if (!place) continue;
        ScopedPlaceId id = builder.add_place(*place);
        if (id.is_symbol()) {
            builder.mark_symbol_used(id.as_symbol());
            builder.mark_place_bound(id);
        }
        forget_condition_aliases(builder, id);
        builder.current_use_def_map().record_deletion(id);
    }
}

}  // namespace zu::core
