// The builtin functions: `call_builtin` (native_calls.h) dispatches on the id with one switch;
// the bodies here share the argument shapes below. Each body borrows its arguments; the
// dispatcher releases them when the body is done.
#pragma once

#include <expected>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/call.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"

namespace orvik {

using BuiltinResult = std::expected<Value, RunError>;

BuiltinResult builtin_abs(VM& vm, Value x);
BuiltinResult builtin_divmod(VM& vm, Value a, Value b);
BuiltinResult builtin_len(VM& vm, Value x);
BuiltinResult builtin_repr(VM& vm, Value x);
BuiltinResult builtin_isinstance(VM& vm, Value object, Value classinfo);
BuiltinResult builtin_locals(VM& vm, ArgValues&& args);
BuiltinResult builtin_next(VM& vm, ArgValues&& args);
// next() as the dispatcher calls it: with a default and an iterator that is not a container's
// own, the frame of the default helper.
CallOutcome builtin_next_outcome(VM& vm, ArgValues&& args);
BuiltinResult builtin_print(VM& vm, ArgValues&& args);
BuiltinResult builtin_type(VM& vm, ArgValues&& args);
// eval and exec push the frame that runs their source; its return is the call's value.
CallOutcome builtin_eval(VM& vm, ArgValues&& args);
CallOutcome builtin_exec(VM& vm, ArgValues&& args);
// complex(): of nothing, of one number or text, or of real and imag (complex_constructor.cpp).
BuiltinResult builtin_complex(VM& vm, ArgValues&& args);
// bytes(source, encoding, errors).
BuiltinResult builtin_bytes(VM& vm, ArgValues&& args);

BuiltinResult builtin_all(VM& vm, Value iterable);
BuiltinResult builtin_any(VM& vm, Value iterable);
BuiltinResult builtin_sum(VM& vm, ArgValues&& args);
BuiltinResult builtin_enumerate(VM& vm, ArgValues&& args);
BuiltinResult builtin_zip(VM& vm, ArgValues&& args);
BuiltinResult builtin_reversed(VM& vm, ArgValues&& args);
BuiltinResult builtin_min(VM& vm, ArgValues&& args);
BuiltinResult builtin_max(VM& vm, ArgValues&& args);
BuiltinResult builtin_sorted(VM& vm, ArgValues&& args);
// map() and filter(): the object, or the frame of their helper when an iterable is a user's.
CallOutcome builtin_map(VM& vm, ArgValues&& args);
CallOutcome builtin_filter(VM& vm, ArgValues&& args);
BuiltinResult builtin_pow(VM& vm, ArgValues&& args);
BuiltinResult builtin_round(VM& vm, ArgValues&& args);
BuiltinResult builtin_hash(VM& vm, Value x);
BuiltinResult builtin_id(VM& vm, Value x);
BuiltinResult builtin_bin(VM& vm, Value x);
BuiltinResult builtin_oct(VM& vm, Value x);
BuiltinResult builtin_hex(VM& vm, Value x);
BuiltinResult builtin_chr(VM& vm, Value x);
BuiltinResult builtin_ord(VM& vm, Value c);
BuiltinResult builtin_format(VM& vm, ArgValues&& args);
CallOutcome builtin_getattr(VM& vm, ArgValues&& args);
CallOutcome builtin_hasattr(VM& vm, ArgValues&& args);
BuiltinResult builtin_setattr(VM& vm, ArgValues&& args);
BuiltinResult builtin_object_setattr(VM& vm, ArgValues&& args);
BuiltinResult builtin_issubclass(VM& vm, Value cls, Value classinfo);

// object.__new__, object.__init__, object.__init_subclass__ and type.mro (each takes the whole
// record: one parameter that may be omitted, with every excess argument collected).
BuiltinResult builtin_object_new(VM& vm, ArgValues&& args);
BuiltinResult builtin_object_init(VM& vm, ArgValues&& args);
BuiltinResult builtin_object_init_subclass(VM& vm, ArgValues&& args);
BuiltinResult builtin_type_mro(VM& vm, ArgValues&& args);
// TypeError "{}() takes no arguments" with the class's name (object.__new__ and the call of a
// class share it).
RunError class_takes_no_arguments(VM& vm, HeapId cls);
// TypeError "{}.__init__() takes exactly one argument (the instance to initialize)".
RunError object_init_takes_one_argument(std::string_view name);

// iter(callable, sentinel): a new callable iterator, or TypeError "iter(v, w): v must be callable".
BuiltinResult builtin_iter_sentinel(VM& vm, Value callable, Value sentinel);

// Python's callable test: functions, builtins, classes (named-tuple classes too, whose call makes
// a named tuple), bound methods, dataclass methods, external functions, partials, generic
// aliases, lru_cache wrappers, and instances whose class defines `__call__`. A host class type
// is not reported callable.
bool value_is_callable(VM& vm, Value v);

// The type isinstance() and type() give a value: a named tuple made from a named-tuple class has
// that class, every other value its Python type.
TypeRef isinstance_type(VM& vm, Value v);

// The length of a value (`len`), or the TypeError "object of type '{}' has no len()".
std::expected<uint64_t, RunError> py_len(VM& vm, Value v);

}  // namespace orvik
