// Names in namespace dictionaries, as code compiled in name mode resolves them: reads, writes and
// deletes by interned name, the forward reference of an unresolved name, the NameError of an
// unbound module global, and the dictionaries locals() answers.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "orvik/bytecode/vm/name_context.h"
#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;
struct CallFrame;

// The value bound to `name` in the dictionary (a new reference), or nothing; the internal error
// "namespace is not a dict" when the entry is no dictionary.
std::expected<std::optional<Value>, RunError> namespace_get(VM& vm, HeapId dict, StringId name);
// Binds `name` (the value consumed, also on failure).
std::expected<void, RunError> namespace_set(VM& vm, HeapId dict, StringId name, Value value);
// Unbinds `name`: whether it was bound.
std::expected<bool, RunError> namespace_delete(VM& vm, HeapId dict, StringId name);

// A ForwardRef to `name` keeping the context's globals, owner and class flag. Only for a scope
// context in fake-globals mode (anything else is a defect: fatal).
Value make_forward_ref(VM& vm, const NameContext& context, StringId name);

// NameError for an unbound module global slot, named from the global names table ("<global N>"
// beyond it), with the import hint of the six module names.
RunError global_name_error(VM& vm, uint16_t slot);

// The frame whose namespace locals(), eval and exec see: the running frame, or, in a frozen
// helper, its nearest caller that is not one.
const CallFrame& python_caller_frame(const VM& vm);
// A new dictionary of a function frame's bound locals: plain named slots first, in slot order,
// then the cell and free variables with a value.
std::expected<Value, RunError> function_locals_snapshot(VM& vm, const CallFrame& frame);

// A new dictionary of the bound module globals, in slot order.
std::expected<Value, RunError> module_globals_snapshot(VM& vm);
// What locals() answers for the Python-visible frame (frozen helpers look at their caller): the
// locals or globals dictionary of source run under one, else a new snapshot of the function's
// bound locals (plain slots first, then cells) or of the module globals.
std::expected<Value, RunError> locals_snapshot(VM& vm);

}  // namespace orvik
