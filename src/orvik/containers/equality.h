// The comparisons the hash tables make without running code, and the equality of the container
// kinds that `==` (operators.h) hands over: dicts (Counters by their rule) and ranges.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;
class Heap;
class Interns;

// The answer of a comparison that runs no user code.
enum class FastEq : uint8_t { Equal, Unequal, Undecided };

// Equal for identical values; for two builtin numbers (bool, int, float, big int, complex), two
// strs or two bytes the value comparison; a number, str or bytes against another of those kinds
// is unequal; Undecided for everything else.
FastEq key_eq_fast(const Value& a, const Value& b, Heap& heap, const Interns& interns);

// Whether comparing the value with another of these kinds can never run user code: every
// immediate, heap strs, bytes, ranges and big integers.
bool is_plain_eq_kind(const Value& v);

// `a == b` for two dicts or two ranges; none for any other pair of kinds.
std::optional<std::expected<bool, RunError>> container_equal(VM& vm, Value a, Value b);

}  // namespace orvik
