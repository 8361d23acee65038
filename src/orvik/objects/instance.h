// Instances of user classes: attribute reads (own namespace first, then the class, functions
// found on the class bound to the instance), method calls, attribute assignment with the rules
// of `__class__`, and the call of a class that creates one.
#pragma once

#include <expected>
#include <optional>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik/types/class.h"

namespace orvik {

// `inst.name`: the instance's own attribute (unbound), else the class's (a function bound to the
// instance, `__new__` unbound, `__init_subclass__` bound to the class), else `__class__`, else
// what `object` gives every instance. None when there is nothing.
std::expected<std::optional<Value>, RunError> instance_getattr(VM& vm, Value instance, StringId name);
// The same, with AttributeError "'{}' object has no attribute '{}'" for nothing.
std::expected<Value, RunError> instance_getattr_or_raise(VM& vm, Value instance, StringId name);

// `inst.name(*args)` in one step (no bound method is made): `instance` is consumed, `args`
// consumed.
CallOutcome instance_call_method(VM& vm, Value instance, StringId name, ArgValues&& args);

// `inst.name = value` (the value consumed; `instance` borrowed). `__class__` takes a class object
// and refuses everything else with its TypeErrors.
std::expected<void, RunError> instance_setattr(VM& vm, Value instance, StringId name, Value value);
// The same with the name as any str value (consumed); the previous value is handed back.
std::expected<std::optional<Value>, RunError> instance_setattr_value(VM& vm, Value instance, Value name, Value value);

// Appends the attribute `key` (an interned or heap str whose text the instance does not hold
// yet; hash `hash`) with `value`, both consumed by the table. The first store sizes the table
// for as many attributes as the class's instances have held.
void append_instance_attribute(VM& vm, Instance& inst, Value key, uint64_t hash, Value value);

// The truth of an instance: its class's `__bool__` (which must give a bool), else its `__len__`
// (an int of at least 0, zero being false), else true.
std::expected<bool, RunError> instance_truth(VM& vm, Value instance);

// The call of a user class is `instantiate_class` (native_calls.h), defined with these: `__new__`
// when the class or a base defines one, else a new instance; then `__init__` (a Python `__init__`
// runs as a frame whose return leaves the instance).

}  // namespace orvik
