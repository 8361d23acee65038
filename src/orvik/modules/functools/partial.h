// functools.partial(func, *args, **keywords): the partial object, a partial of a partial flattened
// into one, the keywords merged by name in first-seen order; calling it, its attributes, its copy.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

// A new partial object from the call's arguments (consumed): TypeError "type 'partial' takes at
// least one argument" without a positional argument, "the first argument must be callable" when
// the first is not; keywords must be strs ("keywords must be strings").
std::expected<Value, RunError> partial_new(VM& vm, ArgValues&& args);

// A call of a partial (borrowed) with `args` (consumed): the stored callable called with the
// stored positional arguments then the call's, and the stored keywords with the call's merged over
// them by name (a stored name keeps its place, new names follow in call order). The outcome is
// the callable's, whatever it is (a value, a pushed frame, a suspension). Entering the callable
// holds one unit of the machine's native call budget; with none left, or with the native stack
// close to its end, the call fails with RecursionError.
CallOutcome call_partial(VM& vm, Value partial, ArgValues&& args);

// The attribute `name` of a partial (borrowed): `func`, a new tuple of `args` (the shared empty
// tuple when there are none), a new dict of `keywords`; none for every other name.
std::expected<std::optional<Value>, RunError> partial_getattr(VM& vm, Value partial, std::string_view name);

// copy.copy of a partial (borrowed): a new partial sharing its callable and arguments; MemoryError
// before anything is copied when the copy would pass the memory limit.
std::expected<Value, RunError> partial_shallow_copy(VM& vm, Value partial);

}  // namespace orvik
