// functools.partial(func, *args, **keywords): the partial object, a partial of a partial flattened
// into one, the keywords merged by name in first-seen order.
#pragma once

#include <expected>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// A new partial object from the call's arguments (consumed): TypeError "type 'partial' takes at
// least one argument" without a positional argument, "the first argument must be callable" when
// the first is not; keywords must be strs ("keywords must be strings").
std::expected<Value, RunError> partial_new(VM& vm, ArgValues&& args);

}  // namespace orvik
