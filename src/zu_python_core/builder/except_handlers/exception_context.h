// Exception contexts: the builder's record of each open `try` statement and `with` item of a
// scope. While a protected body is walked, the flow states at which it may raise are collected
// into every context that could observe the exception (its handlers, or the code after a
// `with` whose manager may swallow it), and the states at which the body is left early
// (`return`, `raise`, `break`, `continue`) are collected for a `finally` body.
//
// The builder holds one `ExceptionContextStack` per open scope (pushed and popped with the
// scope) and `recording_contexts`, the number of open contexts that still collect raise
// states: while it is 0, a raise point costs one test.
#pragma once

#include <cstdint>
#include <vector>

#include "zu_python_core/lib/ids.h"
#include "zu_python_core/use_def/use_def_map_builder.h"

namespace zu::core {

class SemanticIndexBuilder;

// How a context catches: a `try` without handlers records no raise states; a bare `except:`
// stops the walk outward (nothing escapes it).
enum class HandlerKind : uint64_t { NoHandlers = 0, TypedHandlers = 1, CatchAll = 2 };

enum class ExceptionContextKind : uint8_t {
    Try = 0,         // a `try` without `finally`
    TryFinally = 1,  // a `try` with a non-empty `finally` body
    With = 2,        // one `with` item
};

// The identity of the flow state last recorded into a context, so that an unchanged state is
// not recorded twice.
struct RecordedFlowState {
    uint32_t tag = 2;  // 2: nothing recorded yet; 0 or 1: the size class of the diagram
    uint32_t reachability = 0;
    uint64_t flow_changed_at = 0;
    uint64_t definitions_changed_at = 0;
    bool operator==(const RecordedFlowState&) const = default;
};

struct ExceptionContext {
    // Not `NoHandlers` while the context collects raise states; taking them resets it.
    HandlerKind handler_kind = HandlerKind::NoHandlers;
    std::vector<FlowSnapshot> exception_snapshots;
    // The abrupt exits of a `try` body; never filled for a `with` item.
    std::vector<FlowSnapshot> exit_snapshots;
    RecordedFlowState last_recorded;
    // An exception raised inside may leave the context (never set on a `CatchAll` context).
    bool raise_seen = false;
    // An inner construct left a continuation that this `try`'s `finally` must carry.
    bool has_exit_continuation = false;
    ExceptionContextKind context_kind = ExceptionContextKind::Try;
};

class ExceptionContextStack {
public:
    void push(ExceptionContext context) { contexts_.push_back(std::move(context)); }
    // The raise states of the innermost context, which stops collecting; empty when it did
    // not collect. Stops with "Cannot take snapshots from an empty `ExceptionContextStack`".
    std::vector<FlowSnapshot> take_snapshots(uint64_t& recording_contexts);
    // Stops with "Cannot pop an exception context off an empty `ExceptionContextStack`".
    ExceptionContext pop();

    bool empty() const { return contexts_.empty(); }
    std::vector<ExceptionContext>& contexts() { return contexts_; }
    const std::vector<ExceptionContext>& contexts() const { return contexts_; }
    // Some context of this scope collects raise states.
    bool has_catching_context() const {
        for (const ExceptionContext& context : contexts_) {
            if (context.handler_kind != HandlerKind::NoHandlers) return true;
        }
        return false;
    }
    // The innermost context that is not a `with` item, or null.
    ExceptionContext* innermost_non_with();

    // Sets `has_exit_continuation` on the innermost non-`with` context and hands it the
    // snapshot; drops the snapshot when there is none.
    void record_exit_continuation(FlowSnapshot snapshot);

private:
    std::vector<ExceptionContext> contexts_;
};

// The stack of the current scope; stops with "There should always be at least one
// `ExceptionContextStack` on the stack" when there is none.
ExceptionContextStack& current_exception_stack(SemanticIndexBuilder& builder);

// Pushes a context onto the current scope's stack; a context that collects raise states
// counts in `recording_contexts`.
void push_exception_context(SemanticIndexBuilder& builder, HandlerKind handler_kind, ExceptionContextKind kind);

// Records the current flow state into every open context that could observe an exception
// raised here: walking the scopes outward from the current one (on from a scope only when its
// body runs within its parent's flow: module, class, type-parameter and comprehension scopes)
// and, in each, the contexts from the innermost. A `CatchAll` context ends the walk; once a
// `try` with `finally` has been passed, `with` contexts are skipped; an unreachable flow
// records nothing.
void record_possible_exception(SemanticIndexBuilder& builder);

// Hands the current state to the innermost `try` of the current scope as an abrupt exit.
void record_exit_snapshot(SemanticIndexBuilder& builder);

// Whether some open context of the current scope or of the scopes whose flow it runs in
// collects raise states.
bool exception_may_be_caught(SemanticIndexBuilder& builder);

}  // namespace zu::core
