// The dict class methods reached through the type: dict.fromkeys, defaultdict.fromkeys and the
// Counter's refusal.
#pragma once

#include <expected>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// The flavour a class method is called on.
enum class DictClass : uint8_t { Dict, DefaultDict, Counter };

// fromkeys(iterable[, value]): a new dict of the flavour (a defaultdict without factory) with
// every item of `iterable` stored under a new reference to `value` (None when not given); on a
// Counter NotImplementedError "Counter.fromkeys() is undefined.  Use Counter(iterable) instead.".
// `args` is consumed on every path.
std::expected<Value, RunError> dict_fromkeys(VM& vm, DictClass flavour, ArgValues&& args);

}  // namespace orvik
