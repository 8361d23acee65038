// Calls made from native code that need their value at once, and so can never suspend.
//
// `call_guarded` calls any value through `call_value`; a Python frame the call pushes runs in a
// nested dispatch loop on the same machine (its stacks and frames) until it returns. Each nested
// call holds one unit of the machine's native call budget (12): the thirteenth nesting fails with
// RecursionError. An outcome or an exit that would need the host or the scheduler becomes a
// catchable exception: for the call's own outcome it is returned at once; inside the nested run
// it is raised at the instruction that stopped, where a `try` of the nested code can catch it.
#pragma once

#include <expected>
#include <optional>
#include <span>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"

namespace orvik {

class Interns;

// Calls `callee` (borrowed) with `args` (consumed) and runs the call to completion. A plain
// compiled function (an immediate function, or a function object that carries only defaults),
// or a bound method of one, given exactly its positional values and no keywords takes the short
// road: the values move from the pack into the first slots of a frame that starts right on the
// operand stack (the receiver in front), and the frame's plain return ends the nested loop with
// its value. Everything else (the callee's shape, a frame list or operand stack that would have
// to grow, the recursion limit) goes through `call_value`, which raises and charges as usual.
std::expected<Value, RunError> call_guarded(VM& vm, Value callee, ArgValues&& args);

// The short road of `call_guarded` with `args.size()` positional values each borrowed and given
// a count of its own, without an argument pack. None, with nothing changed, when the call cannot
// take it: `call_guarded` then decides.
std::optional<std::expected<Value, RunError>> call_function_fast(VM& vm, Value callee, std::span<const Value> args);
// The same for the compiled function `function` whose shape `shape` is, found by the caller (a
// cache of what a class attribute stands for): none, with nothing changed, when the shape does
// not take `args.size()` positional values or the frame does not fit.
std::optional<std::expected<Value, RunError>> call_compiled_fast(VM& vm, FunctionId function, const FastCallShape& shape,
                                                                 std::span<const Value> args);

// Finishes a call a native operation started: a value is the result; a pushed frame runs in a
// nested loop (spending one unit of the budget: with none left the frame is popped and the call
// fails with RecursionError); a host lookup with a fallback is settled with it; any other outcome
// is refused (`sync_call_outcome_error`). An error outcome is returned as it is.
std::expected<Value, RunError> call_sync(VM& vm, CallOutcome outcome);

// The exception for a call outcome that would suspend (consumed): NotImplementedError "{} '{}'
// cannot suspend in this synchronous context" for a host function, an OS function or a host
// method, AttributeError for a host attribute lookup, NotImplementedError "cannot await a value
// in this synchronous context" for a value to await.
RunError sync_call_outcome_error(CallResult&& outcome, Heap& heap, const Interns& interns);

// The same for the exit of a nested run (consumed); a name lookup becomes the NameError, a wait
// for futures NotImplementedError "cannot resolve async futures in this synchronous context".
RunError sync_exit_error(VM& vm, FrameExit&& exit);

}  // namespace orvik
