// `target op= value`: the target is read (a use under the augmented assignment's context),
// then the value, then the target is bound by an `AugmentedAssignment` definition.
#include "zu_python_core/builder/assignment_targets.h"
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/except_handlers/exception_context.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

namespace detail_arm_aug_assign {
bool is_place_target(yarl::ast::Expr target) {
    namespace ast = yarl::ast;
    return target.is<ast::ExprName>() || target.is<ast::ExprAttribute>() || target.is<ast::ExprSubscript>();
}
}  // namespace detail_arm_aug_assign

void walk_aug_assign(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    namespace ast = yarl::ast;
    const auto* assign = stmt.as<ast::StmtAugAssign>();
    bool is_place = detail_arm_aug_assign::is_place_target(assign->target);
    AssignmentContext context;
    context.kind = AssignmentContextKind::AugAssign;
    context.node = assign;
    if (is_place) builder.current_assignments.push_back(context);
    builder.visit_expr(assign->target);
    if (is_place && !builder.current_assignments.empty()) builder.current_assignments.pop_back();
    builder.visit_expr(assign->value);
    // `__all__ += mod.__all__` at module level: the module's `__all__` is read on its own.
    if (const auto* name = assign->target.dyn<ast::ExprName>();
        name != nullptr && name->id == "__all__" && assign->op == ast::BinaryOperator::Add && builder.is_module_scope()) {
        if (const auto* attribute = assign->value.dyn<ast::ExprAttribute>(); attribute != nullptr && attribute->attr.id == "__all__") {
            builder.add_standalone_expression(attribute->value, ExpressionKind::normal());
        }
    }
    record_possible_exception(builder);
    if (!is_place) return;
    std::optional<PlaceExpr> place = PlaceExpr::try_from_expr(assign->target);
    if (!place) return;
    ScopedPlaceId id = builder.add_place(*place);
    builder.current_assignments.push_back(context);
    add_current_assignment_definition(builder, id, assign->target);
    if (!builder.current_assignments.empty()) builder.current_assignments.pop_back();
}

}  // namespace zu::core
