// Iteration of any value: the iterator of a value, one step of an iterator, and the collection of
// an iterable's items. Builtin kinds step natively; instances go through `__iter__` and
// `__next__`, which run to completion (a StopIteration from `__next__` is the end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// Whether the value iterates natively or through a class's `__iter__`.
bool is_iterable(VM& vm, const Value& v);
// The iterator of a value (borrowed): a new reference; TypeError "'{}' object is not iterable".
std::expected<Value, RunError> py_iter(VM& vm, const Value& v);
// One step of an iterator (borrowed): the next item (new reference), none at the end, or the
// error; TypeError "'{}' object is not an iterator" for a value that is none.
std::expected<std::optional<Value>, RunError> py_iter_next(VM& vm, const Value& iterator);
// Every item of an iterable (borrowed), at most `limit` of them (new references), with the memory
// check of the growing vector and a time check every 64 items.
std::expected<std::vector<Value>, RunError> collect_iterable(VM& vm, const Value& iterable, size_t limit = SIZE_MAX);

}  // namespace orvik
