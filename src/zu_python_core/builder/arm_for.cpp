// `for target in iter: body else: orelse`: whether the body runs at least once is decided
// from the iterable where it can be (an empty or non-empty literal, a `range` call), else
// left ambiguous; the target and the places the body binds get a loop header.
#include "zu_python_core/builder/assignment_targets.h"
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/except_handlers/exception_context.h"
#include "zu_python_core/builder/loop_bound_places.h"
#include "zu_python_core/builder/loop_state.h"
#include "zu_python_core/builder/statement_steps.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

namespace detail_arm_for {

enum class IterableClass : uint8_t { EmptyLiteral, NonEmptyLiteral, Range, Other };

bool string_parts_empty(yarl::ast::Expr expr) {
    namespace ast = yarl::ast;
    if (const auto* s = expr.dyn<ast::ExprStringLiteral>()) {
        for (const ast::StringLiteral& part : s->value.parts()) {
            if (!part.value.as_str().empty()) return false;
        }
        return true;
    }
    const auto* b = expr.as<ast::ExprBytesLiteral>();
    for (const ast::BytesLiteral& part : b->value.parts()) {
        if (!part.value.as_str().empty()) return false;
    }
    return true;
}

bool has_unstarred(yarl::ast::Span<yarl::ast::Expr> elements) {
    for (yarl::ast::Expr e : elements) {
        if (!e.is<yarl::ast::ExprStarred>()) return true;
    }
    return false;
}

IterableClass classify(yarl::ast::Expr iter, bool is_async) {
    namespace ast = yarl::ast;
    if (!is_async) {
        switch (iter.kind()) {
            case ast::NodeKind::ExprDict: {
                const auto* dict = iter.as<ast::ExprDict>();
                if (dict->items.empty()) return IterableClass::EmptyLiteral;
                for (const ast::DictItem& item : dict->items) {
                    if (item.key) return IterableClass::NonEmptyLiteral;
                }
                break;
            }
            case ast::NodeKind::ExprSet:
            case ast::NodeKind::ExprList:
            case ast::NodeKind::ExprTuple: {
                ast::Span<ast::Expr> elts = iter.is<ast::ExprSet>()    ? iter.as<ast::ExprSet>()->elts
                                            : iter.is<ast::ExprList>() ? iter.as<ast::ExprList>()->elts
                                                                       : iter.as<ast::ExprTuple>()->elts;
                if (elts.empty()) return IterableClass::EmptyLiteral;
                if (has_unstarred(elts)) return IterableClass::NonEmptyLiteral;
                break;
            }
            case ast::NodeKind::ExprStringLiteral:
            case ast::NodeKind::ExprBytesLiteral:
                return string_parts_empty(iter) ? IterableClass::EmptyLiteral : IterableClass::NonEmptyLiteral;
            default: break;
        }
    }
    ast::Expr callee_of = iter;
    while (const auto* named = callee_of.dyn<ast::ExprNamed>()) callee_of = named->value;
    if (const auto* call = callee_of.dyn<ast::ExprCall>()) {
        if (const auto* name = call->func.dyn<ast::ExprName>(); name != nullptr && name->id == "range") return IterableClass::Range;
    }
    return IterableClass::Other;
}

}  // namespace detail_arm_for

void walk_for(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    namespace ast = yarl::ast;
    using detail_arm_for::IterableClass;
    const auto* loop = stmt.as<ast::StmtFor>();
    Expression iterable = builder.add_standalone_expression(loop->iter, ExpressionKind::normal());
    builder.visit_expr(loop->iter);
    bool literal_iter = loop->iter.is<ast::ExprStringLiteral>() || loop->iter.is<ast::ExprBytesLiteral>() ||
                        loop->iter.is<ast::ExprList>() || loop->iter.is<ast::ExprTuple>();
    bool iterator_can_raise = loop->is_async || !literal_iter || !operand_cannot_raise(loop->iter);
    if (iterator_can_raise) record_possible_exception(builder);

    IterableClass iter_class = detail_arm_for::classify(loop->iter, loop->is_async);
    std::optional<FlowSnapshot> entry;
    ScopedReachabilityConstraintId range_constraint = ScopedReachabilityConstraintId::ALWAYS_TRUE;
    switch (iter_class) {
        case IterableClass::EmptyLiteral:
            entry = builder.flow_snapshot();
            mark_unreachable(builder);
            break;
        case IterableClass::NonEmptyLiteral: break;
        case IterableClass::Range: {
            entry = builder.flow_snapshot();
            ScopedPredicateId id = builder.add_predicate(
                PredicateOrLiteral::predicate(Predicate{PredicateNode{PredicateNode::IsNonEmptyIterable{iterable}}, true}));
            range_constraint = builder.record_reachability_constraint(id);
            break;
        }
        case IterableClass::Other: record_ambiguous(builder); break;
    }
    FlowSnapshot pre_loop = builder.flow_snapshot();

    std::vector<PlaceExpr> bound = loop_bound_places(stmt);
    if (!bound.empty()) add_loop_header(builder, LoopStmtRef::Tag::For, stmt, std::move(bound));

    add_unpackable_assignment(builder, Unpackable{UnpackableKind::For, loop, false}, loop->target, iterable);
    std::optional<LoopState> outer = push_loop(builder);
    builder.visit_body(loop->body);
    LoopState state = pop_loop(builder, std::move(outer));
    for (FlowSnapshot& snapshot : state.continue_states) builder.flow_merge(std::move(snapshot));
    // Least form: the loop header is not finished (no loop-back bindings yet).
    if (iterator_can_raise || !loop->target.is<ast::ExprName>()) record_possible_exception(builder);

    switch (iter_class) {
        case IterableClass::EmptyLiteral: builder.flow_restore(std::move(*entry)); break;
        case IterableClass::Range: {
            FlowSnapshot end = builder.flow_snapshot();
            builder.flow_restore(std::move(*entry));
            builder.record_negated_reachability_constraint(range_constraint);
            FlowSnapshot not_entered = builder.flow_snapshot();
            builder.flow_restore(std::move(end));
            builder.flow_merge(std::move(not_entered));
            break;
        }
        case IterableClass::Other: builder.flow_merge(std::move(pre_loop)); break;
        case IterableClass::NonEmptyLiteral: break;
    }
    builder.visit_body(loop->orelse);
    for (FlowSnapshot& snapshot : state.break_states) builder.flow_merge(std::move(snapshot));
}

}  // namespace zu::core
