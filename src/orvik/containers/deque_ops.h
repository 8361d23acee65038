// collections.deque: construction, the methods, subscription, membership, the in-place operators
// and the iterator's step. Every operation that runs Python code while it walks a deque (the
// comparisons of count, index, remove and `in`, the items of extend) reads the deque again
// afterwards and checks its `state`, so no position outlives a change.
#pragma once

#include <compare>
#include <expected>
#include <optional>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/intern/str_key.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// deque(iterable=(), maxlen=None).
std::expected<Value, RunError> deque_new(VM& vm, ArgValues&& args);

// The method `name` of the deque `deque` (a `Ref`), `args` consumed on every path.
std::expected<Value, RunError> call_deque_method(const Value& deque, VM& vm, const StrKey& name, ArgValues&& args);

// `d.maxlen`: the bound or None; none for any other name.
std::optional<Value> deque_getattr(const Value& deque, std::string_view name);

// d[key], d[key] = value (key and value consumed), del d[key]: integer keys only.
std::expected<Value, RunError> deque_getitem(VM& vm, const Value& deque, const Value& key);
std::expected<void, RunError> deque_setitem(VM& vm, const Value& deque, Value key, Value value);
std::expected<void, RunError> deque_delitem(VM& vm, const Value& deque, const Value& key);

// x in d: the needle compared first, identity before equality.
std::expected<bool, RunError> deque_contains(VM& vm, const Value& deque, const Value& x);

// d.append(v) (v consumed, released on failure): the growth check against the memory limit, the
// state step and the eviction at maxlen.
std::expected<void, RunError> deque_append(VM& vm, const Value& deque, Value v);

// d.extend(iterable) / d.extendleft(iterable) / d += iterable (the iterable borrowed).
std::expected<void, RunError> deque_extend(VM& vm, const Value& deque, const Value& iterable, bool left);

// d *= count: handled (true) or not (the count is no integer).
std::expected<bool, RunError> deque_inplace_repeat(VM& vm, const Value& deque, const Value& count);

// d + other (both deques): a new deque with the left operand's maxlen; d * count.
std::expected<Value, RunError> deque_concat(VM& vm, const Value& a, const Value& b);
std::expected<Value, RunError> deque_repeat(VM& vm, const Value& deque, int64_t count);

// d == e and the orderings of two deques, element by element.
std::expected<bool, RunError> deque_equal(VM& vm, const Value& a, const Value& b);
std::expected<std::partial_ordering, RunError> deque_order(VM& vm, const Value& a, const Value& b);

// One step of a deque iterator: the item, none at the end, or RuntimeError "deque mutated during
// iteration" once the deque's length changed.
std::expected<std::optional<Value>, RunError> deque_iterator_next(VM& vm, const Value& iterator);

}  // namespace orvik
