#include "zu_python_core/builder/loop_state.h"

#include "orvik_platform/panic.h"
#include "zu_python_core/builder/arm_break_continue.h"
#include "zu_python_core/builder/builder.h"
#include "zu_python_core/builder/except_handlers/exception_context.h"
#include "zu_python_core/builder/statement_steps.h"

namespace zu::core {

std::optional<LoopState> push_loop(SemanticIndexBuilder& builder) {
    std::optional<LoopState>& slot = builder.current_scope_info().loop_state;
    std::optional<LoopState> previous = std::move(slot);
    slot = LoopState{};
    return previous;
}

LoopState pop_loop(SemanticIndexBuilder& builder, std::optional<LoopState> previous) {
    std::optional<LoopState>& slot = builder.current_scope_info().loop_state;
    if (!slot) orvik::platform::panic("pop_loop() should not be called without a prior push_loop()");
    LoopState closed = std::move(*slot);
    slot = std::move(previous);
    return closed;
}

bool in_loop(const SemanticIndexBuilder& builder) { return builder.scope_stack.back().loop_state.has_value(); }

void record_loop_exit(SemanticIndexBuilder& builder, bool is_break) {
    ExceptionContextStack& stack = current_exception_stack(builder);
    for (const ExceptionContext& context : stack.contexts()) {
        if (context.context_kind == ExceptionContextKind::With && !context.exception_snapshots.empty()) {
            record_ambiguous(builder);
            break;
        }
    }
    FlowSnapshot snapshot = builder.flow_snapshot();
    if (std::optional<LoopState>& loop = builder.current_scope_info().loop_state) {
        (is_break ? loop->break_states : loop->continue_states).push_back(std::move(snapshot));
    }
    record_exit_snapshot(builder);
    mark_unreachable(builder);
}

}  // namespace zu::core
