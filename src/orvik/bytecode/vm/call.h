// Calls: the one dispatcher for any callable value, the call of a compiled function (a frame or
// a coroutine), and the call opcodes' services.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/objects/builtin_type.h"

namespace orvik {

// Calls `callee` (borrowed) with `args` (consumed): a builtin function or type, a module
// function, a compiled function (a frame, or a coroutine for an async one), or a heap object by
// its kind (a class is instantiated, a closure or function with defaults called, a bound method
// calls its function with its instance first, an instance its `__call__`, a host function
// becomes a host call). Anything else is TypeError "'{}' object is not callable".
CallOutcome call_value(VM& vm, Value callee, ArgValues&& args);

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

// The call of the method `name` of `receiver` (both it and `args` consumed): an instance's own
// attribute or its class's (bound to it), a class's attribute, a host object's method (the host
// serves it), or the method of a builtin kind.
CallOutcome call_attr(VM& vm, Value receiver, StringId name, ArgValues&& args);

// The instructions' forms: the keyword names as they stand in the bytecode (k little-endian
// 16-bit ids at `names`), the receiver below the arguments for the method forms.
CallOutcome call_function_kw_encoded(VM& vm, size_t positional, size_t k, const uint8_t* names);
CallOutcome call_attr_op(VM& vm, StringId name, size_t n);
CallOutcome call_attr_kw_encoded(VM& vm, StringId name, size_t positional, size_t k, const uint8_t* names);
CallOutcome call_attr_extended_op(VM& vm, StringId name, bool has_kwargs);

// `CallBuiltinFunction id n` and `CallBuiltinType id n`: an id out of range is an internal error
// (nothing is popped); the outcome is applied as `apply_call_outcome` does.
enum class LoopStep : uint8_t;
LoopStep call_builtin_op(VM& vm, uint8_t id, size_t n);
LoopStep call_builtin_type_op(VM& vm, uint8_t id, size_t n);
// The builtin type that `CallBuiltinType` selects by its id (0 bool ... 16 filter), none for 17
// and above.
std::optional<Type> call_builtin_type_of(uint8_t id);

// `DictMerge` / `MethodDictMerge`: the mapping on top is merged into the keyword dict below it;
// `operand` names the callee for messages (0xFFFF: none).
LoopStep merge_call_kwargs_op(VM& vm, uint16_t operand, bool method);

}  // namespace orvik
