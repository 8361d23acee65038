// The arithmetic of complex numbers: the operator arms of the `Complex` heap kind. Each operation
// answers a new `Complex` (or a float for abs), nothing when the other operand is not a number
// (the dispatcher then tries the other side or raises its TypeError), or a run error. No
// operation changes its operand.
#pragma once

#include <expected>
#include <optional>

#include "orvik/errors/run_error.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/interns.h"
#include "orvik/types/numbers.h"
#include "orvik/value/value.h"

namespace orvik {

// A value; none for "not implemented for these operands"; or the error.
using ComplexOpResult = std::expected<std::optional<Value>, RunError>;

struct ComplexParts {
    double real = 0.0;
    double imag = 0.0;
};

// The to-complex conversion of an operand: a real number (an int, a bool, a float, a big
// integer), a complex number, none for any other value, or the OverflowError "int too large to
// convert to float" of a big integer beyond the float range.
struct ComplexOperand {
    bool is_complex = false;
    ComplexParts value;  // the imaginary part is 0.0 for a real number
};
std::expected<std::optional<ComplexOperand>, RunError> to_complex(Value value, Heap& heap, const Interns& interns);

// The product with the infinities that come out as NaN restored (C99 Annex G).
ComplexParts complex_prod(ComplexParts z, ComplexParts w);
// z / w; ZeroDivisionError "division by zero" for a zero w.
std::expected<ComplexParts, RunError> complex_div(ComplexParts z, ComplexParts w);
// The real c divided by the complex w (Smith's method with the zero recovery of Annex G).
std::expected<ComplexParts, RunError> real_div_complex(double c, ComplexParts w);
// z ** w: ZeroDivisionError "zero to a negative or complex power", OverflowError "complex
// exponentiation".
std::expected<ComplexParts, RunError> complex_pow(ComplexParts z, ComplexParts w);
// |z|: +inf when a part is infinite, NaN when a part is NaN, else hypot; OverflowError "absolute
// value too large" when that overflows.
std::expected<double, RunError> complex_abs(ComplexParts z);

ComplexOpResult complex_add(const Complex& z, Value other, Heap& heap, const Interns& interns);
ComplexOpResult complex_sub(const Complex& z, Value other, Heap& heap, const Interns& interns);
ComplexOpResult complex_rsub(const Complex& z, Value other, Heap& heap, const Interns& interns);
ComplexOpResult complex_mul(const Complex& z, Value other, Heap& heap, const Interns& interns);
ComplexOpResult complex_truediv(const Complex& z, Value other, Heap& heap, const Interns& interns);
ComplexOpResult complex_rtruediv(const Complex& z, Value other, Heap& heap, const Interns& interns);
// z ** other, or (reflected) other ** z; a third argument of pow gives ValueError "complex modulo".
ComplexOpResult complex_power(const Complex& z, Value other, bool reflected, bool has_modulo, Heap& heap,
                              const Interns& interns);
// -z, by flipping both sign bits, as a new object.
Value complex_neg(const Complex& z, Heap& heap);
Value complex_conjugate(const Complex& z, Heap& heap);

}  // namespace orvik
