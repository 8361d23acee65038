// Boolean operations and conditional expressions: branches inside an expression.
//
// Every operand but the last of `and`/`or` is a branch point: the flow that goes on is
// narrowed by the operand and carries its reachability constraint; the flow that
// short-circuits is kept as a snapshot and joined at the end. An operation that contains a
// named expression, or whose last operand brought a pair of branch states, files its own pair
// under its node for the construct around it (`take_short_circuit_branches`).
#include <optional>
#include <vector>

#include "orvik_platform/panic.h"
#include "yarl_python_ast/queries.h"
#include "zu_python_core/builder/builder.h"

namespace zu::core {

void SemanticIndexBuilder::visit_bool_op(const yarl::ast::ExprBoolOp& bool_op, PredicateContext context) {
    using namespace yarl::ast;
    const bool is_and = bool_op.op == BooleanOperator::And;
    bool has_named = false;
    for (Expr value : bool_op.values)
        if (any_subexpression(value, [](Expr e) { return e.is<ExprNamed>(); })) {
            has_named = true;
            break;
        }

    std::vector<ScopedReachabilityConstraintId> pending_constraints;
    std::vector<FlowSnapshot> short_circuits;
    std::optional<ShortCircuitBranches> last_branches;

    for (uint32_t i = 0; i < bool_op.values.size(); ++i) {
        Expr value = bool_op.values[i];
        for (ScopedReachabilityConstraintId c : pending_constraints) current_use_def_map().record_reachability_constraint(c);
        record_statement_range(value.range());
        visit_expr(value, context);
        if (i + 1 == bool_op.values.size()) {
            last_branches = take_short_circuit_branches(value);
            break;
        }
        if (!condition_cannot_raise(value)) record_possible_exception(*this);
        std::optional<ShortCircuitBranches> nested = take_short_circuit_branches(value);
        record_condition_alias_uses(*this, value);

        PredicateOrLiteral predicate = PredicateOrLiteral::literal(false);
        const Truthiness truth = static_truthiness(value);
        if (truth == Truthiness::Ambiguous) {
            const Expression e = add_standalone_expression(value, ExpressionKind::predicate(context, in_loop(*this)));
            predicate = PredicateOrLiteral::predicate(Predicate{PredicateNode{e}, true});
        } else {
            add_standalone_expression(value, ExpressionKind::normal());
            predicate = PredicateOrLiteral::literal(truth == Truthiness::AlwaysTrue);
        }
        NarrowedPlaces places;
        if (!predicate.is_literal()) places = narrowed_places(*this, std::get<Predicate>(predicate.v));

        ScopedPredicateId id;
        if (is_and) {
            id = add_predicate(predicate);
        } else if (const bool* literal = std::get_if<bool>(&predicate.v)) {
            id = *literal ? ScopedPredicateId::ALWAYS_FALSE : ScopedPredicateId::ALWAYS_TRUE;
        } else {
            Predicate negated = std::get<Predicate>(predicate.v);
            negated.is_positive = false;
            id = current_use_def_map().add_predicate(negated);
        }
        const ScopedReachabilityConstraintId c = reachability_constraint_of(id);

        FlowSnapshot continuing;
        if (nested) {
            if (is_and) {
                flow_restore(std::move(nested->when_false));
                continuing = std::move(nested->when_true);
            } else {
                flow_restore(std::move(nested->when_true));
                continuing = std::move(nested->when_false);
            }
        } else {
            continuing = flow_snapshot();
        }
        record_negated_reachability_constraint(c);
        short_circuits.push_back(flow_snapshot());
        flow_restore(std::move(continuing));
        current_use_def_map().record_predicate_narrowing(id, places);
        if (!has_named) pending_constraints.clear();
        pending_constraints.push_back(c);
    }

    std::optional<FlowSnapshot> a;
    std::optional<FlowSnapshot> b;
    if (last_branches) {
        if (is_and) {
            a = std::move(last_branches->when_false);
            b = std::move(last_branches->when_true);
        } else {
            a = std::move(last_branches->when_true);
            b = std::move(last_branches->when_false);
        }
    } else if (has_named) {
        b = flow_snapshot();
    }
    if (a) flow_restore(std::move(*a));
    for (FlowSnapshot& s : short_circuits) flow_merge(std::move(s));
    if (b) {
        const NodeIndex node = bool_op.node_index().load();
        FlowSnapshot x = flow_snapshot();
        if (last_branches) flow_merge(b->copy());
        ShortCircuitBranches pair = is_and ? ShortCircuitBranches{std::move(*b), std::move(x)}
                                           : ShortCircuitBranches{std::move(x), std::move(*b)};
        short_circuit_branches_.insert_or_assign(node, std::move(pair));
    }
}

std::optional<ShortCircuitBranches> SemanticIndexBuilder::take_short_circuit_branches(yarl::ast::Expr test) {
    using namespace yarl::ast;
    // `not` chains swap the halves once per `not`.
    bool swapped = false;
    while (auto* unary = test.dyn<ExprUnaryOp>()) {
        if (unary->op != UnaryOperator::Not) return std::nullopt;
        swapped = !swapped;
        test = unary->operand;
    }
    if (!test.is<ExprBoolOp>()) return std::nullopt;
    auto found = short_circuit_branches_.find(test.node_index());
    if (found == short_circuit_branches_.end()) return std::nullopt;
    ShortCircuitBranches pair = std::move(found->second);
    short_circuit_branches_.erase(found);
    if (swapped) std::swap(pair.when_true, pair.when_false);
    return pair;
}

void SemanticIndexBuilder::visit_if_expr(const yarl::ast::ExprIf& if_expr, PredicateContext context) {
    visit_condition(if_expr.test);
    if (!condition_cannot_raise(if_expr.test)) record_possible_exception(*this);
    FlowSnapshot else_state;
    if (std::optional<ShortCircuitBranches> nested = take_short_circuit_branches(if_expr.test)) {
        flow_restore(std::move(nested->when_true));
        else_state = std::move(nested->when_false);
    } else {
        else_state = flow_snapshot();
    }
    auto [predicate, id] = build_predicate(if_expr.test);
    const ScopedReachabilityConstraintId c = record_reachability_constraint(id);
    record_statement_range(if_expr.body.range());
    visit_expr(if_expr.body, context);
    FlowSnapshot after_body = flow_snapshot();
    flow_restore(std::move(else_state));
    record_negated_narrowing_constraint(predicate, id);
    record_negated_reachability_constraint(c);
    record_statement_range(if_expr.orelse.range());
    visit_expr(if_expr.orelse, context);
    flow_merge(std::move(after_body));
}

}  // namespace zu::core
