// The str() and repr() texts of values as the builtins need them (`print`, `repr`, `str`).
//
// This is the one place the builtins turn a value into text: immediates, strings, bytes and big
// integers have their fixed forms; instances of user classes answer through `__str__` and
// `__repr__`; classes, ranges and exceptions have their own forms. The reprs of the container
// kinds come with the representation writers.
#pragma once

#include <expected>
#include <string>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/run_error.h"

namespace orvik {

// str(v): a str value (owned).
std::expected<Value, RunError> py_str(VM& vm, Value v);
// repr(v): a str value (owned).
std::expected<Value, RunError> py_repr(VM& vm, Value v);
// The same as texts.
std::expected<std::string, RunError> value_text(VM& vm, Value v, bool repr);

}  // namespace orvik
