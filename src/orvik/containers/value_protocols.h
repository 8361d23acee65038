// The generic value protocols over the builtin kinds: truth, length, iteration, membership and
// type names. Each answers the immediates itself and hands a heap object to its kind's own
// operation; kinds without one get the protocol's default.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "orvik/run_error.h"
#include "orvik/value.h"

namespace orvik {

class VM;
class Heap;
class Interns;

// Python's truth value of a value without consulting `__bool__` or `__len__`: numbers true when
// not zero (a NaN is true), strs, bytes and containers when not empty, None false,
// NotImplemented a TypeError "NotImplemented should not be used in a boolean context", every
// other value true.
std::expected<bool, RunError> py_bool(const Value& v, Heap& heap, const Interns& interns);

// The length of a sized builtin value (str in characters, bytes, containers, views, ranges);
// none for a value without a length of its own.
std::optional<uint64_t> builtin_len(const Value& v, Heap& heap, const Interns& interns);

// A new iterator over the value: str and bytes iterators, the container iterators (a dict
// iterates its keys), a range iterator; an iterator answers itself. Other values: TypeError
// "'{}' object is not iterable". Class instances go through `__iter__` elsewhere: here they are
// not iterable.
std::expected<Value, RunError> py_iter_builtin(const Value& v, VM& vm);

// Membership of `item` in a builtin container: str in str (substring), bytes, list, tuple,
// named tuple, deque, dict and its key and item views, set, frozenset, range. None for a
// container kind without a test of its own.
std::expected<std::optional<bool>, RunError> contains_builtin(const Value& container, const Value& item, VM& vm);

}  // namespace orvik
