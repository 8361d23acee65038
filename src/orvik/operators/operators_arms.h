// The per-kind arms the operator protocol of operators.h picks from. Not for other callers: they
// go through operators.h.
#pragma once

#include <compare>
#include <optional>

#include "orvik/operators/operators.h"
#include "orvik_types/big_int.h"

namespace orvik {

// ---- numbers (operators_numbers.cpp): bool, int, big int, float, complex ---------------------

// A number as the arms read it; the big integer and the value are borrowed.
struct Number {
    enum class Kind : uint8_t { Small, Big, Float, Complex };
    Kind kind = Kind::Small;
    bool is_bool = false;
    int64_t small = 0;
    const types::BigInt* big = nullptr;
    double real = 0.0;
    double imag = 0.0;
    Value value;

    bool is_integer() const { return kind == Kind::Small || kind == Kind::Big; }
};

// The operand as a number; none for any other value.
std::optional<Number> number_of(VM& vm, Value v);

// a OP b for two numbers (`**` without a modulus); not supported where Python's numbers have no
// such operator (`@`, `//` of complex numbers, bitwise operators of floats).
OpOutcome number_binary(VM& vm, BinaryOp op, const Number& a, const Number& b);
// pow(base, exp, modulus) with a present modulus.
OpOutcome number_pow_modulo(VM& vm, const Number& base, const Number& exp, Value modulus);
OpOutcome number_unary(VM& vm, UnaryOp op, const Number& a);
// divmod(a, b) and abs(a) of numbers; not supported for complex divmod.
OpOutcome number_divmod(VM& vm, const Number& a, const Number& b);
OperatorResult number_abs(VM& vm, const Number& a);
// Exact comparison of two numbers that are not complex: unordered when a NaN takes part.
std::partial_ordering number_order(const Number& a, const Number& b);
bool number_equal(const Number& a, const Number& b);
// Python truth of a number.
bool number_truth(const Number& a);

// ---- sets (operators_sets.cpp): set and frozenset ---------------------------------------------

// | & - ^ with a set or frozenset on the left: a new object of its kind.
OpOutcome set_forward(VM& vm, BinaryOp op, Value self, Value other);
// | & - ^ with a dict's keys or items view on one side (`view_on_left` tells which) and any
// iterable on the other: a new set; TypeError when the other operand is not iterable.
OpOutcome view_binary(VM& vm, BinaryOp op, Value view, Value other, bool view_on_left);
// |= &= -= ^= on a set: true when it holds the result; declined for other right operands.
std::expected<bool, RunError> set_inplace(VM& vm, BinaryOp op, Value& lhs, Value rhs);
// ==, and the subset orderings: none unless both are sets or frozensets.
std::optional<std::expected<bool, RunError>> set_equal(VM& vm, Value a, Value b);
std::optional<std::expected<bool, RunError>> set_order(VM& vm, CmpOp op, Value a, Value b);

// ---- timedeltas (operators_timedelta.cpp) ------------------------------------------------------

// A timedelta from whole microseconds (normalised to days, seconds and microseconds);
// OverflowError "days={}; must have magnitude <= 999999999" beyond its range.
std::expected<Value, RunError> timedelta_from_micros(__int128 micros, Heap& heap);
// td + td, td - td, td * k and k * td (k an int or bool); not supported otherwise.
OpOutcome timedelta_binary(VM& vm, BinaryOp op, Value a, Value b);
OpOutcome timedelta_neg(VM& vm, Value a);

// ---- builtin sequences (operators_sequences.cpp): str, bytes, list, tuple ---------------------

OpOutcome sequence_forward(VM& vm, BinaryOp op, Value self, Value other);
OpOutcome sequence_reflected(VM& vm, BinaryOp op, Value self, Value other);
// The in-place forms: true when `lhs` holds the result.
std::expected<bool, RunError> sequence_inplace(VM& vm, BinaryOp op, Value& lhs, Value rhs);
// ==: none when the kinds have no equality arm here.
std::optional<std::expected<bool, RunError>> sequence_equal(VM& vm, Value a, Value b);
// Ordering: none when the kinds have no ordering arm here.
std::optional<std::expected<std::partial_ordering, RunError>> sequence_order(VM& vm, Value a, Value b);
// `item in container`: none when the container has no arm here.
std::optional<std::expected<bool, RunError>> sequence_contains(VM& vm, Value container, Value item);
// Whether the value's builtin type repeats by an integer (str, bytes, list, tuple, named tuple,
// deque).
bool is_repeatable_sequence(Value v);

// A repeat count from an int-like operand: none when it is not one; negative counts are 0; a big
// integer is OverflowError "cannot fit 'int' into an index-sized integer".
std::optional<std::expected<int64_t, RunError>> repeat_count(VM& vm, Value v);

}  // namespace orvik
