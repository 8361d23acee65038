// Calls: the one dispatcher for any callable value, the call of a compiled function (a frame or
// a coroutine), and the call opcodes' services.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/vm.h"

namespace orvik {

// Calls `callee` (borrowed) with `args` (consumed): a builtin function or type, a module
// function, a compiled function (a frame, or a coroutine for an async one), or a heap object by
// its kind (a class is instantiated, a closure or function with defaults called, a bound method
// calls its function with its instance first, an instance its `__call__`, a host function
// becomes a host call). Anything else is TypeError "'{}' object is not callable".
CallOutcome call_value(VM& vm, Value callee, ArgValues&& args);

// The call of a heap object, by its kind.
CallOutcome call_heap_object(VM& vm, Value callee, ArgValues&& args);

// The call of a compiled function with its captured cells, its defaults and the globals dict it
// was created under (none: the module's global slots).
CallOutcome call_def_function(VM& vm, FunctionId function, std::span<const HeapId> cells,
                              std::span<const Value> defaults, std::optional<HeapId> globals, ArgValues&& args);

// A new coroutine object for a call of an async function: the arguments are bound now (a binding
// error is raised at the call), nothing of the body runs.
CallOutcome make_coroutine(VM& vm, FunctionId function, const FunctionRecord& record, std::span<const HeapId> cells,
                           std::span<const Value> defaults, std::optional<HeapId> globals, ArgValues&& args);

// A compiled function that is not a coroutine function (also a bound method of one); used to
// refuse an `__init__` that cannot be run as a frame.
bool is_regular_function(VM& vm, Value callee);

// The top `n` values of the stack as call arguments (the last on top): Empty, One, Two, else
// ArgsKargs with no keywords.
ArgValues pop_call_args(VM& vm, size_t n);

// `CallFunction n`: the callee lies below the n arguments on the stack. A compiled function whose
// signature binds positional values directly (no keywords at the call, only
// positional-or-keyword parameters) gets its frame in place: the arguments become its first
// local slots, the missing trailing defaults are cloned after them, and nothing is allocated for
// the call. Every other callee takes the general path through `call_value`.
CallOutcome call_function_op(VM& vm, size_t n);

// `CallFunctionKw`: the callee, p positional values, then one value per keyword name.
CallOutcome call_function_kw_op(VM& vm, size_t positional, std::span<const StringId> names);

// `CallFunctionExtended`: the callee, a tuple of positional values and, when `has_kwargs`, a
// dict of keyword arguments (both built by the caller's code).
CallOutcome call_function_extended_op(VM& vm, bool has_kwargs);

}  // namespace orvik
