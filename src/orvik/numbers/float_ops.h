// The float operators with one operand of another numeric kind: -, %, /, //, divmod and ** with
// a float x and another operand that widens to a double (a bool, an int, a float, an interned or
// heap big integer). Each gives a value, a Python exception, or nothing when the other operand
// is not such a number (the caller then tries the other side or reports unsupported operands).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/types/exception.h"
#include "orvik/value/value.h"

namespace orvik {

// A value; none for "not handled"; or the exception to raise.
using FloatOpResult = std::expected<std::optional<Value>, SimpleException>;

// The operand as a double, none when it is not a number that widens, or the conversion's
// OverflowError ("int too large to convert to float").
std::expected<std::optional<double>, SimpleException> operand_as_float(Value other, Heap& heap, const Interns& interns);

// A big integer as the nearest double (ties to even); none beyond the double range.
std::optional<double> bigint_to_f64(const types::BigInt& value);

FloatOpResult float_sub(double x, Value other, Heap& heap, const Interns& interns);
FloatOpResult float_rsub(double x, Value other, Heap& heap, const Interns& interns);
FloatOpResult float_mod(double x, Value other, Heap& heap, const Interns& interns);
FloatOpResult float_rmod(double x, Value other, Heap& heap, const Interns& interns);
FloatOpResult float_truediv(double x, Value other, Heap& heap, const Interns& interns);
FloatOpResult float_rtruediv(double x, Value other, Heap& heap, const Interns& interns);
FloatOpResult float_floordiv(double x, Value other, Heap& heap, const Interns& interns);
FloatOpResult float_rfloordiv(double x, Value other, Heap& heap, const Interns& interns);
FloatOpResult float_divmod(double x, Value other, Heap& heap, const Interns& interns);
FloatOpResult float_rdivmod(double x, Value other, Heap& heap, const Interns& interns);
FloatOpResult float_pow(double x, Value other, Heap& heap, const Interns& interns);

// The numeric cores the members share (both operands already doubles).
double float_floor_div_core(double v, double w);  // w is not zero
double float_mod_core(double v, double w);        // w is not zero
std::expected<double, SimpleException> float_pow_real(double base, double exponent);
// base ** exponent as Python computes it: a float, or a heap complex for a negative finite base
// with a finite fractional exponent.
std::expected<Value, SimpleException> float_pow_value(double base, double exponent, Heap& heap);
std::expected<Value, SimpleException> float_divmod_value(double v, double w, Heap& heap);

// Divisor checks before mixing a big integer or an integer with a float: selector 0 means the
// double is the divisor, 1 that the integer is.
std::expected<void, SimpleException> check_nonzero_divisor_bigint(int sign, double d, uint8_t selector);
std::expected<void, SimpleException> check_nonzero_divisor_int(int64_t i, double d, uint8_t selector);

// ZeroDivisionError "division by zero".
SimpleException zero_division_error();

}  // namespace orvik
