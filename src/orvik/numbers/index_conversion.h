// Integers in the Python sense: an int, a bool, or an object whose class defines __index__. The
// conversions every builtin that takes such an integer shares, each ending in Python's error.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

#include "orvik/errors/run_error.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/types/numbers.h"
#include "orvik/value/value.h"

namespace orvik {

// The object model's `__index__` step for an operand that is not an int or a bool: the index
// value it returned (an int, a bool or a big integer, owned by the caller), or none when the
// operand has no __index__.
using IndexHookFn = std::function<std::expected<std::optional<Value>, RunError>(const Value& operand)>;

// The index value of an operand, owned by the caller (a heap big integer carries its own count):
// ints, bools and big integers as they are, other operands through the hook; none without one.
std::expected<std::optional<Value>, RunError> py_index_impl(const Value& v, Heap& heap, const IndexHookFn& hook);

// What a caller does with an index that does not fit 64 bits (normally: its own error).
using IndexOverflowFn = std::function<std::expected<int64_t, RunError>(const types::BigInt& value)>;

// The operand as a signed 64-bit integer; TypeError "'{}' object cannot be interpreted as an
// integer" without an index; a value beyond 64 bits goes to `overflow`.
std::expected<int64_t, RunError> py_index(const Value& v, Heap& heap, const Interns& interns, const IndexHookFn& hook,
                                          const IndexOverflowFn& overflow);
// The same with big values clamped to the 64-bit range.
std::expected<int64_t, RunError> py_index_saturating(const Value& v, Heap& heap, const Interns& interns,
                                                     const IndexHookFn& hook);
// The operand as a C int (signed 32 bits), as the os module's integer arguments take it:
// OverflowError "Python int too large to convert to C int" outside that range (big integers
// included, and what an __index__ returns), TypeError without an index.
std::expected<int32_t, RunError> value_as_c_int(const Value& v, Heap& heap, const Interns& interns, const IndexHookFn& hook);
// The index value itself (caller-owned), or the TypeError.
std::expected<Value, RunError> py_index_value(const Value& v, Heap& heap, const Interns& interns,
                                              const IndexHookFn& hook);
// A subscript of a container of builtin type `container`: the container's TypeError without an
// index ("list indices must be integers or slices, not str"), IndexError "cannot fit '{}' into
// an index-sized integer" beyond 64 bits.
std::expected<int64_t, RunError> py_index_subscript(const Value& v, Type container, Heap& heap, const Interns& interns,
                                                    const IndexHookFn& hook);
// The operand as a float, as float() converts numbers, else its index converted; none ("not a
// number") when it has neither. An integer too large for a float raises OverflowError.
std::expected<std::optional<double>, RunError> py_float_operand(const Value& v, Heap& heap, const Interns& interns,
                                                                const IndexHookFn& hook);

}  // namespace orvik
