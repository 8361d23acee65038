// The host's objects in a run: instances of host classes (`HostClass`) and the classes themselves
// (`HostClassType`). What they hold answers at once; a public name they do not hold is the host's
// to answer (an attribute lookup or a method call on the object's identity), and a private name
// (one beginning with "_") they do not hold raises AttributeError without asking.
#pragma once

#include <optional>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/value/value.h"

namespace orvik {

// Whether `v` is a host instance or a host class.
bool is_host_object(const Value& v);

// `object.name` for a host object (borrowed): the value, the lookup the host answers, or the
// AttributeError.
CallOutcome host_object_getattr(VM& vm, const Value& object, StringId name);

// `instance.name = value` on a host instance: stored among its own attributes (`value` taken over).
std::expected<void, RunError> host_instance_setattr(VM& vm, const Value& instance, StringId name, Value value);

// `object.name(*args)` for a host object (borrowed; `args` taken over): a callable it holds under
// that name is called here, a public name it does not hold is a method call the host runs.
CallOutcome host_object_call_method(VM& vm, const Value& object, StringId name, ArgValues&& args);

// `object(*args)`: the host runs "__call__" on the object's identity.
CallOutcome host_object_call(VM& vm, const Value& object, ArgValues&& args);

// `a == b` with `a` a host instance (both borrowed): none unless `b` is one too; instances of
// two classes are unequal, instances of one class equal when their attributes are.
std::optional<std::expected<bool, RunError>> host_instance_eq(VM& vm, const Value& a, const Value& b);

}  // namespace orvik
