// `while test: body else: orelse`: the places the loop binds get a loop header; the body
// runs where the test held, the `else` body where it failed, and the `break` states join the
// end.
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/except_handlers/exception_context.h"
#include "zu_python_core/builder/loop_bound_places.h"
#include "zu_python_core/builder/loop_state.h"
#include "zu_python_core/builder/statement_steps.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

void walk_while(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    namespace ast = yarl::ast;
    const auto* loop = stmt.as<ast::StmtWhile>();
    std::vector<PlaceExpr> bound = loop_bound_places(stmt);
    if (!bound.empty()) add_loop_header(builder, LoopStmtRef::Tag::While, stmt, std::move(bound));

    std::optional<LoopState> outer = push_loop(builder);
    std::optional<ShortCircuitBranches> branches = walk_test(builder, loop->test);
    FlowSnapshot after_test = builder.flow_snapshot();
    if (branches) builder.flow_restore(std::move(branches->when_true));
    auto [predicate, predicate_id] = builder.build_predicate(loop->test);
    builder.record_reachability_constraint(predicate_id);
    builder.visit_body(loop->body);
    LoopState state = pop_loop(builder, std::move(outer));
    for (FlowSnapshot& snapshot : state.continue_states) builder.flow_merge(std::move(snapshot));
    // Least form: the loop header is not finished (no loop-back bindings yet).
    if (!condition_cannot_raise(loop->test)) record_possible_exception(builder);
    builder.flow_merge(std::move(after_test));
    if (const bool* literal = std::get_if<bool>(&predicate.v)) {
        builder.record_reachability_constraint(*literal ? ScopedPredicateId::ALWAYS_FALSE : ScopedPredicateId::ALWAYS_TRUE);
    } else {
        ScopedPredicateId again = builder.add_predicate(predicate);
        builder.record_negated_reachability_constraint(builder.reachability_constraint_of(again));
    }
    builder.record_negated_narrowing_constraint(predicate, predicate_id);
    builder.visit_body(loop->orelse);
    for (FlowSnapshot& snapshot : state.break_states) builder.flow_merge(std::move(snapshot));
}

}  // namespace zu::core
