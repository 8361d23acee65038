// `targets = value`: the value first, then the targets. A single plain-name target is bound by
// the expression visitor under the assignment's context (and may become a condition alias);
// every other form gets a standalone expression of the value that its targets unpack.
#include "zu_python_core/builder/assignment_targets.h"
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/condition_aliases.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

namespace detail_arm_assign {
// A dict, set or list display, or a call of the plain name `dict`, `list` or `set` without
// arguments.
bool is_collection_literal(yarl::ast::Expr value) {
    namespace ast = yarl::ast;
    if (value.is<ast::ExprDict>() || value.is<ast::ExprSet>() || value.is<ast::ExprList>()) return true;
    const auto* call = value.dyn<ast::ExprCall>();
    if (call == nullptr || !call->arguments.args.empty() || !call->arguments.keywords.empty()) return false;
    const auto* callee = call->func.dyn<ast::ExprName>();
    return callee != nullptr && (callee->id == "dict" || callee->id == "list" || callee->id == "set");
}
}  // namespace detail_arm_assign

void walk_assign(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    namespace ast = yarl::ast;
    const auto* assign = stmt.as<ast::StmtAssign>();
    builder.visit_expr(assign->value);
    if (assign->targets.size() == 1) {
        ast::Expr target = assign->targets[0];
        if (detail_arm_assign::is_collection_literal(assign->value)) {
            builder.add_standalone_expression(assign->value, ExpressionKind::normal(), &stmt);
        }
        if (target.is<ast::ExprName>()) {
            AssignmentContext context;
            context.kind = AssignmentContextKind::Assign;
            context.node = assign;
            context.owner = AssignmentOwner::Definition;
            builder.current_assignments.push_back(std::move(context));
            builder.visit_expr(target);
            if (!builder.current_assignments.empty()) builder.current_assignments.pop_back();
            record_condition_alias(builder, target, ast::Option<ast::Expr>(assign->value));
            return;
        }
    }
    Expression value = builder.add_standalone_expression(assign->value, ExpressionKind::normal(), &stmt);
    for (ast::Expr target : assign->targets) {
        add_unpackable_assignment(builder, Unpackable{UnpackableKind::Assign, assign, false}, target, value);
    }
}

}  // namespace zu::core
