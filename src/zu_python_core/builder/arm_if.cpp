// `if`/`elif`/`else`: every branch starts from the state in which all earlier tests are false;
// a statement without `else` has one implicit empty branch carrying the negation of its last
// test; the statement ends with the union of all branch ends.
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/except_handlers/exception_context.h"
#include "zu_python_core/builder/statement_steps.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

void walk_if(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    namespace ast = yarl::ast;
    const auto* node = stmt.as<ast::StmtIf>();
    ast::Span<ast::ElifElseClause> clauses = node->elif_else_clauses;
    bool has_else = !clauses.empty() && !clauses.back().test.has_value();
    // Least form: the flow at the start of the chain is not handed to the visit of the last
    // `elif` test (the use-def map has no slot for those extra bindings yet).

    // The state after the test, before narrowing: where the next branch starts.
    auto take_no_branch = [&](std::optional<ShortCircuitBranches> branches) {
        if (branches) {
            builder.flow_restore(std::move(branches->when_true));
            return std::move(branches->when_false);
        }
        return builder.flow_snapshot();
    };

    FlowSnapshot no_branch = take_no_branch(walk_test(builder, node->test));
    auto [predicate, predicate_id] = builder.build_predicate(node->test);
    ScopedReachabilityConstraintId constraint = builder.record_reachability_constraint(predicate_id);
    bool saved_type_checking = builder.in_type_checking_block;
    builder.in_type_checking_block = is_type_checking_test(node->test) || saved_type_checking;
    builder.visit_body(node->body);

    std::vector<FlowSnapshot> branch_ends;
    uint32_t count = clauses.size() + (has_else ? 0 : 1);
    for (uint32_t i = 0; i < count; ++i) {
        branch_ends.push_back(builder.flow_snapshot());
        builder.flow_restore(std::move(no_branch));
        builder.record_negated_narrowing_constraint(predicate, predicate_id);
        builder.record_negated_reachability_constraint(constraint);
        const ast::ElifElseClause* clause = i < clauses.size() ? &clauses[i] : nullptr;
        if (clause == nullptr || !clause->test) {
            builder.in_type_checking_block = saved_type_checking;
            if (clause != nullptr) builder.visit_body(clause->body);
            break;
        }
        ast::Expr test = *clause->test;
        no_branch = take_no_branch(walk_test(builder, test));
        std::tie(predicate, predicate_id) = builder.build_predicate(test);
        constraint = builder.record_reachability_constraint(predicate_id);
        builder.in_type_checking_block = is_type_checking_test(test) || saved_type_checking;
        builder.visit_body(clause->body);
    }
    for (FlowSnapshot& end : branch_ends) builder.flow_merge(std::move(end));
    builder.in_type_checking_block = saved_type_checking;
}

}  // namespace zu::core
