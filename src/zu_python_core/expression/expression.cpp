#include "zu_python_core/expression/expression.h"

namespace zu::core {

void debug(yarl::ast::DebugWriter& w, PredicateContext context) {
    w.raw(context == PredicateContext::Value ? "Value" : "Condition");
}

void debug(yarl::ast::DebugWriter& w, const ExpressionKind& kind) {
    switch (kind.tag) {
        case ExpressionKind::Tag::Normal: w.raw("Normal"); return;
        case ExpressionKind::Tag::Callee: w.raw("Callee"); return;
        case ExpressionKind::Tag::TypeExpression: w.raw("TypeExpression"); return;
        case ExpressionKind::Tag::Predicate:
            w.begin_struct("Predicate");
            w.field("context");
            debug(w, kind.context);
            w.field("in_loop");
            w.boolean(kind.in_loop);
            w.end_struct();
            return;
    }
}

ScopeId expression_scope(yarl::query::Database& db, Expression expression) {
    return yarl::query::detail::peek_data(db, expression).scope_id;
}

}  // namespace zu::core
