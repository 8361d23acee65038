// Binding a call's arguments to the parameter slots of a compiled Python function.
//
// The namespace is built in place on the machine's operand stack, from its current top: a
// successful `bind_python_args` leaves exactly `signature.slot_count()` more values there (the
// parameters in slot order), `complete_function_namespace` then extends them to the function's
// whole local count and installs its cells. A frame then starts with its stack base at the first
// slot, so a call allocates nothing for its locals. On failure the values already bound stay on
// the stack; the caller cuts the stack back to where it began, which releases them.
#pragma once

#include <cstddef>
#include <expected>
#include <span>

#include "orvik/args/arg_values.h"
#include "orvik/args/param_signature.h"
#include "orvik/bytecode/function_record.h"
#include "orvik/errors/run_error.h"

namespace orvik {

class VM;

// Binds `args` (consumed) with the function object's `defaults` (pd positional-only defaults,
// then ad positional-or-keyword defaults, then the keyword-only defaults; each one used is
// cloned). `name` is the callee's name in messages.
std::expected<void, RunError> bind_python_args(VM& vm, const ParamSignature& signature, ArgValues&& args,
                                               std::span<const Value> defaults, StringId name);

// Extends the namespace that starts at stack index `base` to the function's namespace size with
// unbound slots, gives every cell variable a new cell (holding a counted copy of its parameter's
// value when it is one), and stores a counted reference to each captured cell in its free-variable
// slot.
void complete_function_namespace(VM& vm, const FunctionRecord& function, std::span<const HeapId> cells,
                                 size_t base);

// The cell-variable step alone, over a namespace of the function's full size at `base`.
void install_cell_variables(VM& vm, const FunctionRecord& function, size_t base);

}  // namespace orvik
