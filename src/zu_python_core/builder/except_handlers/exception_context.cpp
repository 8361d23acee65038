#include "zu_python_core/builder/except_handlers/exception_context.h"

#include "orvik_platform/panic.h"
#include "zu_python_core/builder/builder.h"

namespace zu::core {

namespace detail_exception_context {

// A scope whose body runs within its parent's flow passes raise points on to the parent.
bool runs_in_parent_flow(NodeScopeKind kind) {
    return kind != NodeScopeKind::Function && kind != NodeScopeKind::Lambda && kind != NodeScopeKind::TypeAlias;
}

RecordedFlowState flow_identity(const UseDefMapBuilder& use_def) {
    RecordedFlowState state;
    state.tag = use_def.reachability_constraints.node_count() > 0x7FFFF ? 1 : 0;
    state.reachability = use_def.reachability.raw;
    state.flow_changed_at = use_def.flow_changed_at;
    state.definitions_changed_at = use_def.definitions_changed_at;
    return state;
}

}  // namespace detail_exception_context

std::vector<FlowSnapshot> ExceptionContextStack::take_snapshots(uint64_t& recording_contexts) {
    if (contexts_.empty()) orvik::platform::panic("Cannot take snapshots from an empty `ExceptionContextStack`");
    ExceptionContext& context = contexts_.back();
    HandlerKind kind = context.handler_kind;
    context.handler_kind = HandlerKind::NoHandlers;
    if (kind == HandlerKind::NoHandlers) return {};
    --recording_contexts;
    return std::move(context.exception_snapshots);
}

ExceptionContext ExceptionContextStack::pop() {
    if (contexts_.empty()) orvik::platform::panic("Cannot pop an exception context off an empty `ExceptionContextStack`");
    ExceptionContext context = std::move(contexts_.back());
    contexts_.pop_back();
    return context;
}

ExceptionContext* ExceptionContextStack::innermost_non_with() {
    for (auto it = contexts_.rbegin(); it != contexts_.rend(); ++it) {
        if (it->context_kind != ExceptionContextKind::With) return &*it;
    }
    return nullptr;
}

void ExceptionContextStack::record_exit_continuation(FlowSnapshot snapshot) {
    if (ExceptionContext* context = innermost_non_with()) {
        context->has_exit_continuation = true;
        context->exit_snapshots.push_back(std::move(snapshot));
    }
}

ExceptionContextStack& current_exception_stack(SemanticIndexBuilder& builder) {
    if (builder.exception_context_stacks.empty()) {
        orvik::platform::panic("There should always be at least one `ExceptionContextStack` on the stack");
    }
    return builder.exception_context_stacks.back();
}

void push_exception_context(SemanticIndexBuilder& builder, HandlerKind handler_kind, ExceptionContextKind kind) {
    ExceptionContextStack& stack = current_exception_stack(builder);
    if (handler_kind != HandlerKind::NoHandlers) ++builder.recording_contexts;
    ExceptionContext context;
    context.handler_kind = handler_kind;
    context.context_kind = kind;
    stack.push(std::move(context));
}

bool exception_may_be_caught(SemanticIndexBuilder& builder) {
    if (builder.recording_contexts == 0) return false;
    for (size_t i = builder.scope_stack.size(); i-- > 0;) {
        if (i < builder.exception_context_stacks.size() && builder.exception_context_stacks[i].has_catching_context()) return true;
        if (!detail_exception_context::runs_in_parent_flow(builder.scope(builder.scope_stack[i].file_scope_id).node_kind())) {
            return false;
        }
    }
    return false;
}

void record_possible_exception(SemanticIndexBuilder& builder) {
    if (builder.recording_contexts == 0 || !exception_may_be_caught(builder)) return;
    bool passed_try_finally = false;
    for (size_t i = builder.scope_stack.size(); i-- > 0;) {
        FileScopeId scope = builder.scope_stack[i].file_scope_id;
        UseDefMapBuilder& use_def = builder.use_def_map_of(scope);
        if (use_def.reachability == ScopedReachabilityConstraintId::ALWAYS_FALSE) return;
        std::vector<ExceptionContext>& contexts = builder.exception_context_stacks.at(i).contexts();
        for (auto it = contexts.rbegin(); it != contexts.rend(); ++it) {
            ExceptionContext& context = *it;
            if (passed_try_finally && context.context_kind == ExceptionContextKind::With) continue;
            if (context.handler_kind != HandlerKind::NoHandlers) {
                RecordedFlowState state = detail_exception_context::flow_identity(use_def);
                if (!(context.last_recorded == state)) {
                    context.exception_snapshots.push_back(use_def.snapshot());
                    context.last_recorded = state;
                }
                if (context.handler_kind == HandlerKind::CatchAll) return;
            }
            context.raise_seen = true;
            if (context.context_kind == ExceptionContextKind::TryFinally) passed_try_finally = true;
        }
        if (!detail_exception_context::runs_in_parent_flow(builder.scope(scope).node_kind())) return;
    }
}

void record_exit_snapshot(SemanticIndexBuilder& builder) {
    ExceptionContextStack& stack = current_exception_stack(builder);
    if (ExceptionContext* context = stack.innermost_non_with()) context->exit_snapshots.push_back(builder.flow_snapshot());
}

}  // namespace zu::core
