// Method calls `obj.name(args)` and item assignment `obj[key] = value` by the receiver's kind:
// the kind's own operation, the default body (objects/traits.h), or the dispatcher's own error for
// values that are not heap objects. Arguments are consumed on every path.
#pragma once

#include <expected>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/call.h"
#include "orvik/errors/run_error.h"
#include "orvik/intern/str_key.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// The method `name` of `receiver` (borrowed) called with `args`.
CallOutcome py_call_attr(VM& vm, const Value& receiver, const StrKey& name, ArgValues&& args);

// `container[key] = value` (key and value consumed; on an error the key is released first).
std::expected<void, RunError> py_setitem(VM& vm, const Value& container, Value key, Value value);

}  // namespace orvik
