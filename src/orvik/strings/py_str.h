// str() of a value: the string itself, the decimal text of an int, the text of an exception, a
// class instance's `__str__` (or its repr when its class defines none), and for every other kind
// the text its kind gives (its repr for most).
#pragma once

#include <expected>
#include <string>

#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;
class ValueView;

// str() of a value (borrowed) as a new str value; a str gives itself with one more count.
std::expected<Value, RunError> py_str(VM& vm, const Value& value);
// The same as a text.
std::expected<std::string, RunError> py_str_text(VM& vm, const Value& value);
// Appends str() of a value to `out`.
std::expected<void, RunError> append_str(VM& vm, const Value& value, std::string& out);


}  // namespace orvik
