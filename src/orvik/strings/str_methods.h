// The methods of str: `call_str_method` selects the method by the static-string id of its name,
// checks the argument count of the methods that take none or exactly one, and runs it.
#pragma once

#include <expected>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/intern/str_key.h"
#include "orvik/types/str_arg.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// A method call on a str receiver (borrowed); the arguments are consumed on every path. A name
// that is not a str method raises AttributeError "'str' object has no attribute '{}'".
std::expected<Value, RunError> call_str_method(VM& vm, StrArg& receiver, const StrKey& name, ArgValues&& args);

}  // namespace orvik
