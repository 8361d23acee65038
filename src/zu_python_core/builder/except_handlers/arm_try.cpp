// `try`: the handlers start from the union of the states at which the body may raise (none
// of them when nothing in the body can raise); a handler's `as` name is unbound again after
// it; the `finally` body is walked from the normal path, from the abrupt exits only when the
// normal path is unreachable, or from both under the `FinallyNormalPath` predicate when an
// inner construct left a continuation through it.
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/except_handlers/exception_context.h"
#include "zu_python_core/builder/statement_steps.h"
#include "zu_python_core/builder/stmt_arms.h"

namespace zu::core {

namespace detail_arm_try {

HandlerKind handler_kind_of(yarl::ast::Span<yarl::ast::ExceptHandler> handlers) {
    if (handlers.empty()) return HandlerKind::NoHandlers;
    for (yarl::ast::ExceptHandler handler : handlers) {
        if (!handler.as<yarl::ast::ExceptHandlerExceptHandler>()->type_) return HandlerKind::CatchAll;
    }
    return HandlerKind::TypedHandlers;
}

bool reachable(SemanticIndexBuilder& builder) {
    return builder.current_use_def_map().reachability != ScopedReachabilityConstraintId::ALWAYS_FALSE;
}

// Restores the first snapshot and merges the others in order.
void restore_union(SemanticIndexBuilder& builder, std::vector<FlowSnapshot> snapshots) {
    builder.flow_restore(std::move(snapshots.front()));
    for (size_t i = 1; i < snapshots.size(); ++i) builder.flow_merge(std::move(snapshots[i]));
}

}  // namespace detail_arm_try

void walk_try(SemanticIndexBuilder& builder, yarl::ast::Stmt stmt) {
    namespace ast = yarl::ast;
    using detail_arm_try::reachable;
    const auto* node = stmt.as<ast::StmtTry>();
    bool saved_in_try = builder.in_try_block;
    builder.in_try_block = true;
    record_ambiguous(builder);
    push_exception_context(builder, detail_arm_try::handler_kind_of(node->handlers),
                           node->finalbody.empty() ? ExceptionContextKind::Try : ExceptionContextKind::TryFinally);
    builder.visit_body(node->body);
    std::vector<FlowSnapshot> raised = current_exception_stack(builder).take_snapshots(builder.recording_contexts);

    std::vector<FlowSnapshot> handler_ends;
    if (!node->handlers.empty()) {
        FlowSnapshot post_body = builder.flow_snapshot();
        if (!raised.empty()) {
            detail_arm_try::restore_union(builder, std::move(raised));
        } else {
            builder.flow_restore(post_body.copy());
            mark_unreachable(builder);
        }
        FlowSnapshot handler_entry = builder.flow_snapshot();
        for (uint32_t i = 0; i < node->handlers.size(); ++i) {
            const auto* handler = node->handlers[i].as<ast::ExceptHandlerExceptHandler>();
            if (handler->type_) builder.visit_expr(*handler->type_);
            std::optional<ScopedPlaceId> bound;
            if (handler->name) {
                bound = ScopedPlaceId::symbol(builder.add_symbol(handler->name->id.as_str()));
                builder.add_definition(*bound, DefinitionNodeRef{ExceptHandlerSite{handler, node->is_star}});
            }
            builder.visit_body(handler->body);
            if (bound) builder.current_use_def_map().record_deletion(*bound);
            handler_ends.push_back(builder.flow_snapshot());
            if (i + 1 < node->handlers.size()) builder.flow_restore(handler_entry.copy());
        }
        builder.flow_restore(std::move(post_body));
    }
    builder.visit_body(node->orelse);
    for (FlowSnapshot& end : handler_ends) builder.flow_merge(std::move(end));

    bool normal_path_reachable = reachable(builder);
    FlowSnapshot post_try = builder.flow_snapshot();
    ExceptionContext context = current_exception_stack(builder).pop();
    std::vector<FlowSnapshot> exits = std::move(context.exit_snapshots);

    if (!normal_path_reachable && !exits.empty()) {
        // The `finally` body runs only on abrupt exits, which continue after it.
        detail_arm_try::restore_union(builder, std::move(exits));
        builder.visit_body(node->finalbody);
        if (reachable(builder)) {
            if (!node->finalbody.empty() && context.raise_seen) record_possible_exception(builder);
            record_exit_snapshot(builder);
        }
        mark_unreachable(builder);
    } else if (context.has_exit_continuation && !exits.empty()) {
        ScopedReachabilityConstraintId continuation = builder.current_use_def_map().reachability;
        builder.current_reachability_constraints().mark_used(continuation);
        ScopedPredicateId id = builder.add_predicate(PredicateOrLiteral::predicate(
            Predicate{PredicateNode{FinallyNormalPathImpossiblePredicate{continuation, builder.current_scope_id()}}, true}));
        detail_arm_try::restore_union(builder, std::move(exits));
        record_call_constraint(builder, id, /*positive=*/true);
        if (!node->finalbody.empty()) {
            builder.flow_merge(std::move(post_try));
            builder.visit_body(node->finalbody);
            if (context.raise_seen && reachable(builder)) record_possible_exception(builder);
            if (reachable(builder)) {
                FlowSnapshot normal = builder.flow_snapshot();
                record_call_constraint(builder, id, /*positive=*/true);
                FlowSnapshot abrupt = builder.flow_snapshot();
                builder.flow_restore(std::move(normal));
                current_exception_stack(builder).record_exit_continuation(std::move(abrupt));
                record_call_constraint(builder, id, /*positive=*/false);
            }
        } else {
            FlowSnapshot abrupt = builder.flow_snapshot();
            builder.flow_restore(std::move(post_try));
            current_exception_stack(builder).record_exit_continuation(std::move(abrupt));
        }
    } else {
        builder.visit_body(node->finalbody);
        if (!node->finalbody.empty() && context.raise_seen && reachable(builder)) record_possible_exception(builder);
    }
    builder.in_try_block = saved_in_try;
}

}  // namespace zu::core
