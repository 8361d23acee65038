// An expression statement. Outside stubs, a call statement makes what follows it reachable
// only under the predicate that the call returns (it may never return, as `sys.exit()`).
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/statement_steps.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

void walk_expr_stmt(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    namespace ast = yarl::ast;
    ast::Expr value = stmt.as<ast::StmtExpr>()->value;
    // `__all__.extend(mod.__all__)` at module level: the module's `__all__` is read on its own.
    if (builder.is_module_scope()) {
        if (const auto* call = value.dyn<ast::ExprCall>();
            call != nullptr && call->arguments.args.size() == 1 && call->arguments.keywords.empty()) {
            const auto* callee = call->func.dyn<ast::ExprAttribute>();
            const auto* argument = call->arguments.args[0].dyn<ast::ExprAttribute>();
            if (callee != nullptr && callee->attr.id == "extend" && argument != nullptr && argument->attr.id == "__all__") {
                if (const auto* object = callee->value.dyn<ast::ExprName>(); object != nullptr && object->id == "__all__") {
                    builder.add_standalone_expression(argument->value, ExpressionKind::normal());
                }
            }
        }
    }
    builder.visit_expr(value);
    if (builder.is_stub()) return;
    const ast::ExprCall* call = value.dyn<ast::ExprCall>();
    bool is_await = false;
    if (call == nullptr) {
        if (const auto* await = value.dyn<ast::ExprAwait>()) {
            call = await->value.dyn<ast::ExprCall>();
            is_await = call != nullptr;
        }
    }
    if (call == nullptr) return;
    // A method call on a fresh collection (`items = []` then `items.append(1)`) returns.
    if (const auto* callee = call->func.dyn<ast::ExprAttribute>()) {
        if (callee->value.is<ast::ExprName>() && builder.collection_literal_binding(callee->value.node_index())) return;
    }
    Expression callable = builder.add_standalone_expression(call->func, ExpressionKind::callee());
    Expression call_expr = builder.add_standalone_expression(value, ExpressionKind::normal());
    CallableAndCallExpr interned = CallableAndCallExpr::intern(builder.db(), CallableAndCallExprData{callable, call_expr, is_await});
    ScopedPredicateId id = builder.add_predicate(PredicateOrLiteral::predicate(Predicate{PredicateNode{interned}, true}));
    record_call_constraint(builder, id, /*positive=*/true);
}

}  // namespace zu::core
