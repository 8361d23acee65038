// The Python operators as the virtual machine runs them: the binary operators with their
// reflected protocol and their TypeErrors, `**` with an optional modulus, the in-place hooks, the
// unary operators, identity, equality and the ordering comparisons.
//
// Every operator has one side per operand: the forward side is tried on the left operand, the
// reflected side on the right one. A side answers a value, "not supported" (an empty optional,
// Python's NotImplemented) or an error. The sides pick an arm by the operand's kind: numbers
// (bool, int, big int, float, complex: operators_numbers.cpp), the builtin sequences
// (operators_sequences.cpp, the one place where the arms of str, bytes, list and tuple live until
// their types carry them), and instances of user classes (their special methods, dunder.h).
//
// Operands are borrowed; results are owned by the caller.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

// The binary operators in opcode order (BinaryAdd ... BinaryMatMul).
enum class BinaryOp : uint8_t { Add, Sub, Mul, Div, FloorDiv, Mod, Pow, And, Or, Xor, LShift, RShift, MatMul };
inline constexpr int kBinaryOpCount = 13;

enum class UnaryOp : uint8_t { Neg, Pos, Invert };

// The comparison operators in opcode order (CompareEq ... CompareNotIn).
enum class CmpOp : uint8_t { Eq, NotEq, Lt, LtE, Gt, GtE, Is, IsNot, In, NotIn };

// A side's answer: a value, not supported (empty), or an error.
using OpOutcome = std::expected<std::optional<Value>, RunError>;

// The answers of an arm that does not fail: its result, or none when it does not support the
// operands.
inline OpOutcome op_ok(Value v) { return std::optional<Value>(v); }
inline OpOutcome op_unsupported() { return std::optional<Value>(); }

using OperatorResult = std::expected<Value, RunError>;

// The symbol in messages ("+", "** or pow()", ...), the forward and reflected special methods.
std::string_view binary_op_symbol(BinaryOp op);
std::string_view binary_op_dunder(BinaryOp op);
std::string_view binary_op_reflected_dunder(BinaryOp op);

// `self OP other`, tried on self.
OpOutcome binary_forward(VM& vm, BinaryOp op, Value self, Value other);
// `other OP self`, tried on self.
OpOutcome binary_reflected(VM& vm, BinaryOp op, Value self, Value other);

// The reflected protocol without its last step: not supported when neither side handles the
// operands.
OpOutcome binary_op_outcome(VM& vm, BinaryOp op, Value lhs, Value rhs);
// The protocol ending in the operator's TypeError. `**` goes through `py_pow`.
OperatorResult binary_op_reflected(VM& vm, BinaryOp op, Value lhs, Value rhs);
// TypeError for operands neither side supports; `symbol` overrides the operator's ("+=").
RunError binary_op_type_error(VM& vm, BinaryOp op, Value lhs, Value rhs, std::string_view symbol = {});

// `base ** exp`, or pow(base, exp, modulus); a modulus of None counts as absent.
OperatorResult py_pow(VM& vm, Value base, Value exp, std::optional<Value> modulus);

// divmod(a, b): the numbers' floor quotient and remainder as a tuple, `__divmod__` /
// `__rdivmod__` of instances, else TypeError "unsupported operand type(s) for divmod(): ...".
OperatorResult py_divmod(VM& vm, Value a, Value b);
// abs(v): numbers (a complex gives its float magnitude), `__abs__` of instances, else TypeError
// "bad operand type for abs(): '{}'".
OperatorResult py_abs(VM& vm, Value v);

// The truth of a value (`bool(v)`); the value stays the caller's.
std::expected<bool, RunError> value_truth(VM& vm, Value v);
// The text of a str value in any form, or of a bytes value; none for any other value. Borrowed
// for the value's lifetime (an inline string's text lies in the value itself: pass the value that
// lives, not a copy).
std::optional<std::string_view> str_operand_text(VM& vm, const Value& v);
std::optional<std::string_view> bytes_operand_text(VM& vm, const Value& v);

// Argument conversions of module functions: the truth of a value (taken over and released);
// an unsigned 64-bit integer (OverflowError for a negative value or one of 2^64 or more,
// TypeError "'{}' object cannot be interpreted as an integer" for a value that is no integer).
std::expected<bool, RunError> bool_argument(VM& vm, Value v);
std::expected<uint64_t, RunError> u64_argument(VM& vm, Value v);

// The in-place hook of +=, -=, *=, &=, |=, ^=: true when `lhs` (the operand's slot, which keeps
// its count) now holds the result, false when the operator has no in-place form for these operands.
std::expected<bool, RunError> inplace_op(VM& vm, BinaryOp op, Value& lhs, Value rhs);
// The whole in-place operator: the hook, then the binary operator. Takes over `lhs`; `rhs` is
// borrowed.
OperatorResult inplace_binary_op(VM& vm, BinaryOp op, Value lhs, Value rhs);

// -a, +a, ~a; not supported for operands without the operation.
OpOutcome unary_outcome(VM& vm, UnaryOp op, Value operand);
// The same, ending in TypeError "bad operand type for unary -: 'str'".
OperatorResult unary_op(VM& vm, UnaryOp op, Value operand);

// Python `is`: the same variant with the same payload.
bool is_identical(Value a, Value b);

// `a == b`: a bool, or whatever a user `__eq__` returned.
OperatorResult py_eq(VM& vm, Value a, Value b);
// One side of `==` (the left operand's): a value, NotImplemented (the singleton) when unsupported.
OperatorResult eq_step(VM& vm, Value lhs, Value rhs);
// Identity, else the truth of `a == b`.
std::expected<bool, RunError> py_eq_bool(VM& vm, Value a, Value b);
// `<`, `<=`, `>`, `>=` (other members are a broken invariant).
std::expected<bool, RunError> compare_ordering(VM& vm, CmpOp op, Value lhs, Value rhs);
// The same as the operator gives it: what an instance's dunder returned, unchanged (`a < b` may
// be any value), else a bool.
OperatorResult ordering_value(VM& vm, CmpOp op, Value lhs, Value rhs);
// `item in container`.
std::expected<bool, RunError> py_contains(VM& vm, Value container, Value item);

// ---- the opcodes' slow paths: the operands are the top of `vm.stack`, which the loop has
// written back; the result replaces them. False with the error in `vm.loop_error`. ------------

bool binary_op_step(VM& vm, BinaryOp op);
bool inplace_op_step(VM& vm, BinaryOp op);
bool compare_op_step(VM& vm, CmpOp op);
bool unary_op_step(VM& vm, UnaryOp op);
bool not_op_step(VM& vm);

}  // namespace orvik
