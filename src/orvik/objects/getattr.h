// Attribute reads `object.name` of every kind of value: instances (own attributes, then the class
// with binding), classes, builtin types, and the data attributes of the builtin kinds (a
// defaultdict's default_factory, the parts of ranges, slices and complex numbers, the exception
// chain); any other name is AttributeError.
#pragma once

#include <expected>

#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// The attribute `name` of `object` (borrowed): a new reference or the error.
std::expected<Value, RunError> py_getattr(VM& vm, const Value& object, StringId name);

// `object.name = value` (object borrowed, value consumed) by the kind's own assignment: an
// instance's attribute store, a class's namespace, a module's, a defaultdict's default_factory.
// Every other value: AttributeError "'{}' object has no attribute '{}' and no __dict__ for setting
// new attributes".
std::expected<void, RunError> py_setattr(VM& vm, const Value& object, StringId name, Value value);

}  // namespace orvik
