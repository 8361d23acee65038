// The dict class methods reached through the type (dict.fromkeys, defaultdict.fromkeys and the
// Counter's refusal), and the key methods of every dict flavour.
#pragma once

#include <expected>
#include <optional>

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

// get, pop and setdefault of a dict of any flavour (`dict` borrowed; `key` and `fallback`, the
// second argument when given, consumed): pop of an empty dict hashes nothing, a missing key
// without a fallback is the KeyError of the key, setdefault runs no code between its probe and
// the memory pre-check of its append.
enum class DictKeyMethod : uint8_t { Get, Pop, SetDefault };
std::expected<Value, RunError> dict_key_method(VM& vm, const Value& dict, DictKeyMethod method, Value key,
                                               std::optional<Value> fallback);

}  // namespace orvik
