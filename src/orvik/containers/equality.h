// Python `==` and the comparisons the containers make with it.
//
// `py_eq` is the protocol: `Bool`/`Bool` and `Int`/`Int` pairs directly; otherwise the one-sided
// equality of (a, b) then (b, a) (the reflected side first when b's class derives from a's),
// where an instance asks its class's `__eq__` (identity when it defines none) and every other
// value `eq_direct`; when both sides answer NotImplemented, identity decides.
#pragma once

#include <cstdint>
#include <expected>

#include "orvik/run_error.h"
#include "orvik/value.h"

namespace orvik {

class VM;
class Heap;
class Interns;

// Python `is`: the same variant and payload (heap objects by id, floats by their bits).
inline bool is_identical(const Value& a, const Value& b) { return same_bits(a, b); }

// The answer of a comparison that runs no user code.
enum class FastEq : uint8_t { Equal, Unequal, Undecided };

// Equal for identical values; for two builtin numbers (bool, int, float, big int), two strs or
// two bytes the value comparison; Undecided for everything else.
FastEq key_eq_fast(const Value& a, const Value& b, Heap& heap, const Interns& interns);

// Whether comparing the value with another of these kinds can never run user code: every
// immediate, heap strs, bytes, ranges and big integers.
bool is_plain_eq_kind(const Value& v);

// The direct equality of two values of builtin kinds: numbers across their kinds, strs, bytes,
// tuples, named tuples and lists item by item, dicts (Counters by their rule), sets and
// frozensets, ranges; Undecided where the kinds do not compare (the protocol then falls back).
std::expected<FastEq, RunError> eq_direct(const Value& a, const Value& b, VM& vm);

// Python `==`: a new reference to the result (a `Bool` unless a user `__eq__` answered with
// another value).
std::expected<Value, RunError> py_eq(const Value& a, const Value& b, VM& vm);

// Identity, else the truth value of `py_eq` (the result released): the element comparison of
// containers.
std::expected<bool, RunError> py_eq_bool(const Value& a, const Value& b, VM& vm);

}  // namespace orvik
