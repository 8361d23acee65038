// The builtin functions: `call_builtin` (native_calls.h) dispatches on the id with one switch;
// the bodies here share the argument shapes below. Each body borrows its arguments; the
// dispatcher releases them when the body is done.
#pragma once

#include <expected>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/run_error.h"

namespace orvik {

using BuiltinResult = std::expected<Value, RunError>;

// The bodies built so far (the others are refused as not available in this build).
BuiltinResult builtin_abs(VM& vm, Value x);
BuiltinResult builtin_divmod(VM& vm, Value a, Value b);
BuiltinResult builtin_len(VM& vm, Value x);
BuiltinResult builtin_repr(VM& vm, Value x);
BuiltinResult builtin_isinstance(VM& vm, Value object, Value classinfo);
BuiltinResult builtin_next(VM& vm, ArgValues&& args);
BuiltinResult builtin_print(VM& vm, ArgValues&& args);
BuiltinResult builtin_type(VM& vm, ArgValues&& args);

// The length of a value (`len`), or the TypeError "object of type '{}' has no len()".
std::expected<uint64_t, RunError> py_len(VM& vm, Value v);

}  // namespace orvik
