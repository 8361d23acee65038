// Predicates of branch tests and their narrowing and reachability constraints.
#include "orvik_platform/panic.h"
#include "zu_python_core/builder/builder.h"

namespace zu::core {

ScopedPredicateId SemanticIndexBuilder::add_predicate(const PredicateOrLiteral& predicate) {
    if (const bool* literal = std::get_if<bool>(&predicate.v))
        return *literal ? ScopedPredicateId::ALWAYS_TRUE : ScopedPredicateId::ALWAYS_FALSE;
    return current_use_def_map().add_predicate(std::get<Predicate>(predicate.v));
}

std::pair<PredicateOrLiteral, ScopedPredicateId> SemanticIndexBuilder::build_predicate(yarl::ast::Expr test) {
    record_condition_alias_uses(*this, test);
    const Truthiness truth = static_truthiness(test);
    PredicateOrLiteral predicate = PredicateOrLiteral::literal(false);
    if (truth == Truthiness::Ambiguous) {
        const Expression e = add_standalone_expression(
            test, ExpressionKind::predicate(PredicateContext::Condition, in_loop(*this)));
        predicate = PredicateOrLiteral::predicate(Predicate{PredicateNode{e}, true});
    } else {
        add_standalone_expression(test, ExpressionKind::normal());
        predicate = PredicateOrLiteral::literal(truth == Truthiness::AlwaysTrue);
    }
    const ScopedPredicateId id = record_narrowing_constraint(predicate);
    return {predicate, id};
}

ScopedPredicateId SemanticIndexBuilder::record_narrowing_constraint(const PredicateOrLiteral& predicate) {
    if (predicate.is_literal()) return add_predicate(predicate);
    const NarrowedPlaces places = narrowed_places(*this, std::get<Predicate>(predicate.v));
    const ScopedPredicateId id = add_predicate(predicate);
    current_use_def_map().record_predicate_narrowing(id, places);
    return id;
}

void SemanticIndexBuilder::record_negated_narrowing_constraint(const PredicateOrLiteral& predicate,
                                                               ScopedPredicateId id) {
    if (predicate.is_literal() || id.is_terminal()) return;
    const NarrowedPlaces places = narrowed_places(*this, std::get<Predicate>(predicate.v));
    current_use_def_map().record_negated_predicate_narrowing(id, places);
}

ScopedReachabilityConstraintId SemanticIndexBuilder::reachability_constraint_of(ScopedPredicateId id) {
    if (id == ScopedPredicateId::ALWAYS_FALSE) return ScopedReachabilityConstraintId::ALWAYS_FALSE;
    if (id == ScopedPredicateId::ALWAYS_TRUE) return ScopedReachabilityConstraintId::ALWAYS_TRUE;
    return current_reachability_constraints().add_atom(id);
}

ScopedReachabilityConstraintId SemanticIndexBuilder::record_reachability_constraint(ScopedPredicateId id) {
    const ScopedReachabilityConstraintId constraint = reachability_constraint_of(id);
    current_use_def_map().record_reachability_constraint(constraint);
    return constraint;
}

void SemanticIndexBuilder::record_negated_reachability_constraint(ScopedReachabilityConstraintId constraint) {
    const ScopedReachabilityConstraintId negated = current_reachability_constraints().add_not_constraint(constraint);
    current_use_def_map().record_reachability_constraint(negated);
}

ReachabilityConstraintsBuilder& SemanticIndexBuilder::current_reachability_constraints() {
    return current_use_def_map().reachability_constraints;
}

}  // namespace zu::core
