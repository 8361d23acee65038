// The integer operators whose result can grow without bound: power, divmod and the two shifts.
//
// Each operator has one kernel for a big own operand and one for a small (64-bit) own operand;
// both serve the plain form (own operand on the left) and the reflected form (own operand on the
// right). A kernel answers a value, nothing when the other operand is not a number it handles (the
// dispatcher then tries the other side or raises its TypeError), or a run error. Before a result
// that may be large is computed, its size is estimated and the memory limit asked first.
//
// Also here: the conversions between values and big integers, and the decimal coefficient made
// from a big integer.
#pragma once

#include <climits>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "orvik/errors/run_error.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/value/value.h"
#include "orvik_types/big_int.h"

namespace orvik {

// A value; none for "not implemented for these operands"; or the error.
using IntOpResult = std::expected<std::optional<Value>, RunError>;

// An int-like value (a bool, an int, an interned or heap big integer) as a big integer; none for
// any other value.
std::optional<types::BigInt> to_bigint(Value value, Heap& heap, const Interns& interns);
// An `Int` when the integer fits in 64 bits, else a heap big integer.
Value from_bigint(types::BigInt value, Heap& heap);
Value from_wide_int(__int128 value, Heap& heap);

// The bit length of |value| (0 for zero).
uint64_t bigint_bit_length(const types::BigInt& value);

// base ** exponent of two integers: an int for a non-negative exponent, a float for a negative one
// (through the float power); OverflowError "exponent too large" for an exponent of 2^64 or more
// whose base is not 0, 1 or -1.
std::expected<Value, RunError> bigint_pow(const types::BigInt& base, const types::BigInt& exponent, Heap& heap);
// (a // b, a % b) with floor semantics as a new tuple; b is not zero.
Value bigint_divmod(const types::BigInt& a, const types::BigInt& b, Heap& heap);

// The kernels. `reflected` false: own OP other; true: other OP own.
IntOpResult bigint_pow_kernel(const types::BigInt& own, Value other, bool reflected, Heap& heap, const Interns& interns);
IntOpResult int_pow_kernel(int64_t own, Value other, bool reflected, Heap& heap, const Interns& interns);
IntOpResult bigint_divmod_kernel(const types::BigInt& own, Value other, bool reflected, Heap& heap,
                                 const Interns& interns);
IntOpResult int_divmod_kernel(int64_t own, Value other, bool reflected, Heap& heap, const Interns& interns);
IntOpResult bigint_lshift_kernel(const types::BigInt& own, Value other, bool reflected, Heap& heap,
                                 const Interns& interns);
IntOpResult int_lshift_kernel(int64_t own, Value other, bool reflected, Heap& heap, const Interns& interns);
IntOpResult bigint_rshift_kernel(const types::BigInt& own, Value other, bool reflected, Heap& heap,
                                 const Interns& interns);
IntOpResult int_rshift_kernel(int64_t own, Value other, bool reflected, Heap& heap, const Interns& interns);

// The most bits an integer may have. GMP keeps an integer's word count in an int and ends the
// process itself past that, so every result that could grow beyond it is refused before GMP is
// asked; the margin keeps a sum or a one-word carry of two such integers within the count.
inline constexpr uint64_t kMaxIntBits = (static_cast<uint64_t>(INT_MAX) - 1024) * 64;

// The refusal of a result of `bits` bits (an upper bound) that no integer can hold, made before
// anything of it is allocated: the uncatchable MemoryError of the run's memory limit when one is
// set; without one, the allocator's end for an allocation that cannot be had (its line on
// standard error, exit 65). Nothing for a result within kMaxIntBits.
std::optional<RunError> check_int_bits(const Heap& heap, uint64_t bits);

// The memory pre-check of the kernels: when `estimate` exceeds `threshold` and a memory limit is
// set, the uncatchable MemoryError of a limit that the estimate plus the memory in use exceeds.
std::optional<RunError> check_large_estimate(const Heap& heap, uint64_t estimate, uint64_t threshold);

// A decimal coefficient: words of base 10^19, least significant first, and the sign.
struct DecimalCoefficient {
    bool negative = false;
    std::vector<uint64_t> words;
    friend bool operator==(const DecimalCoefficient&, const DecimalCoefficient&) = default;
};

// A coefficient holds at most this many decimal digits.
inline constexpr uint64_t kDecimalCoefficientMaxDigits = 4300;

// The coefficient of a big integer, or ValueError "Exceeds the limit (4300 digits) for a Decimal
// coefficient: value has N digits" beyond 4300 digits. A value whose bit length alone shows that
// it is too long is refused before any conversion, with its exact digit count.
std::expected<DecimalCoefficient, RunError> decimal_coefficient_from_bigint(const types::BigInt& value);

}  // namespace orvik
