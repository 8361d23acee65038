// The loop state of one scope: the flow states of the `break` and `continue` statements of the
// innermost open loop, joined when the loop closes. An enclosing loop's state is held by the
// arm that opened the inner loop and put back when it closes; a new scope starts with none, so
// `break` and `continue` never reach a loop of an enclosing scope.
#pragma once

#include <optional>
#include <vector>

#include "zu_python_core/use_def/use_def_map_builder.h"

namespace zu::core {

class SemanticIndexBuilder;

struct LoopState {
    std::vector<FlowSnapshot> break_states;
    std::vector<FlowSnapshot> continue_states;
};

// Opens a loop in the current scope; returns the previous state for the caller to hold.
std::optional<LoopState> push_loop(SemanticIndexBuilder& builder);
// Closes the current loop, puts `previous` back and returns the closed loop's state. Stops
// with "pop_loop() should not be called without a prior push_loop()" when no loop is open.
LoopState pop_loop(SemanticIndexBuilder& builder, std::optional<LoopState> previous);
// Whether the current scope has an open loop.
bool in_loop(const SemanticIndexBuilder& builder);

}  // namespace zu::core
