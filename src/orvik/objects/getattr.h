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

}  // namespace orvik
