// range(): the range object, and its iteration (the iterator counts its remaining steps, so no
// step can overflow).
#pragma once

#include <expected>
#include <optional>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik/types/iterators.h"
#include "orvik/types/range.h"

namespace orvik {

// range(stop), range(start, stop[, step]): ints (bools count as ints); a zero step is ValueError
// "range() arg 3 must not be zero".
std::expected<Value, RunError> call_range(VM& vm, ArgValues&& args);

// slice(stop), slice(start, stop[, step]): positional only, each bound None, an integer or a
// value with __index__ (see `slice_bound_arg`, objects/items.h).
std::expected<Value, RunError> call_slice(VM& vm, ArgValues&& args);

// The number of values a range yields.
uint64_t range_length(const Range& r);
// A new iterator over `r`, and its next value (none at the end).
RangeIterator range_iterator(const Range& r);
std::optional<Value> range_iterator_next(RangeIterator& it);

}  // namespace orvik
