// The generic value protocols over the builtin kinds: length, iteration and the membership of
// the hashed containers. Each answers the immediates itself and hands a heap object to its kind's own
// operation; kinds without one get the protocol's default.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;
class Heap;
class Interns;

// The length of a sized builtin value (str in characters, bytes, containers, views, ranges);
// none for a value without a length of its own.
std::optional<uint64_t> builtin_len(const Value& v, Heap& heap, const Interns& interns);

// A new iterator over the value: str and bytes iterators, the container iterators (a dict
// iterates its keys), a range iterator; an iterator answers itself. Other values: TypeError
// "'{}' object is not iterable". Class instances go through `__iter__` elsewhere: here they are
// not iterable.
std::expected<Value, RunError> py_iter_builtin(const Value& v, VM& vm);

// Membership of `item` in a dict (its keys), a dict's keys or items view, a set or a frozenset;
// none for any other container (the sequences' membership lives with the operators).
std::optional<std::expected<bool, RunError>> container_contains(VM& vm, Value container, Value item);

}  // namespace orvik
