#include "orvik/numbers/complex_ops.h"

#include <cmath>

#include "orvik/heap/heap_data.h"
#include "orvik/numbers/float_ops.h"

namespace orvik {

namespace {

RunError zero_division() { return RunError::exc(zero_division_error()); }
RunError zero_to_negative_power() {
    return RunError::exc(ExcType::ZeroDivisionError, std::string("zero to a negative or complex power"));
}

Value make(ComplexParts p, Heap& heap) { return heap.allocate_value(Complex{p.real, p.imag}); }

// 1.0 with the sign of x for an infinite x, else 0.0 with its sign.
double inf_to_unit(double x) { return std::copysign(std::isinf(x) ? 1.0 : 0.0, x); }
double nan_to_zero(double x) { return std::isnan(x) ? std::copysign(0.0, x) : x; }

// Applies `op` to z and the converted other operand.
template <class Op>
ComplexOpResult with_operand(Value other, Heap& heap, const Interns& interns, Op op) {
    auto w = to_complex(other, heap, interns);
    if (!w) return std::unexpected(std::move(w.error()));
    if (!*w) return std::optional<Value>();
    std::expected<ComplexParts, RunError> r = op(**w);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::optional<Value>(make(*r, heap));
}

ComplexParts parts(const Complex& z) { return {z.real, z.imag}; }

// z ** n for a non-negative integer n, by squaring.
ComplexParts power_unsigned(ComplexParts z, uint64_t n) {
    ComplexParts r{1.0, 0.0};
    ComplexParts p = z;
    for (uint64_t mask = 1; mask > 0 && n >= mask; mask <<= 1) {
        if (n & mask) r = complex_prod(r, p);
        p = complex_prod(p, p);
    }
    return r;
}

}  // namespace

std::expected<std::optional<ComplexOperand>, RunError> to_complex(Value value, Heap& heap, const Interns& interns) {
    if (value.is_ref()) {
        HeapView view = heap.view(value);
        if (const Complex* c = view.data_if<Complex>()) return ComplexOperand{true, {c->real, c->imag}};
    }
    auto d = operand_as_float(value, heap, interns);
    if (!d) return std::unexpected(RunError::exc(std::move(d.error())));
    if (!*d) return std::optional<ComplexOperand>();
    return ComplexOperand{false, {**d, 0.0}};
}

ComplexParts complex_prod(ComplexParts z, ComplexParts w) {
    double a = z.real, b = z.imag, c = w.real, d = w.imag;
    const double ac = a * c, bd = b * d, ad = a * d, bc = b * c;
    ComplexParts r{ac - bd, ad + bc};
    if (std::isnan(r.real) && std::isnan(r.imag)) {
        bool recalc = false;
        if (std::isinf(a) || std::isinf(b)) {  // z is infinite
            a = inf_to_unit(a);
            b = inf_to_unit(b);
            c = nan_to_zero(c);
            d = nan_to_zero(d);
            recalc = true;
        }
        if (std::isinf(c) || std::isinf(d)) {  // w is infinite
            c = inf_to_unit(c);
            d = inf_to_unit(d);
            a = nan_to_zero(a);
            b = nan_to_zero(b);
            recalc = true;
        }
        if (!recalc && (std::isinf(ac) || std::isinf(bd) || std::isinf(ad) || std::isinf(bc))) {
            // An overflow on the way.
            a = nan_to_zero(a);
            b = nan_to_zero(b);
            c = nan_to_zero(c);
            d = nan_to_zero(d);
            recalc = true;
        }
        if (recalc) {
            r.real = INFINITY * (a * c - b * d);
            r.imag = INFINITY * (a * d + b * c);
        }
    }
    return r;
}

std::expected<ComplexParts, RunError> complex_div(ComplexParts z, ComplexParts w) {
    const double abs_real = std::fabs(w.real), abs_imag = std::fabs(w.imag);
    ComplexParts r;
    if (abs_real >= abs_imag) {
        if (abs_real == 0.0) return std::unexpected(zero_division());
        const double ratio = w.imag / w.real;
        const double denom = w.real + w.imag * ratio;
        r = {(z.real + z.imag * ratio) / denom, (z.imag - z.real * ratio) / denom};
    } else if (abs_imag >= abs_real) {
        const double ratio = w.real / w.imag;
        const double denom = w.real * ratio + w.imag;
        r = {(z.real * ratio + z.imag) / denom, (z.imag * ratio - z.real) / denom};
    } else {
        r = {NAN, NAN};  // a NaN part in the divisor
    }
    if (std::isnan(r.real) && std::isnan(r.imag)) {
        // Recover the infinities and zeros that came out as NaN.
        if ((std::isinf(z.real) || std::isinf(z.imag)) && std::isfinite(w.real) && std::isfinite(w.imag)) {
            const double x = inf_to_unit(z.real), y = inf_to_unit(z.imag);
            r = {INFINITY * (x * w.real + y * w.imag), INFINITY * (y * w.real - x * w.imag)};
        } else if ((std::isinf(abs_real) || std::isinf(abs_imag)) && std::isfinite(z.real) && std::isfinite(z.imag)) {
            const double x = inf_to_unit(w.real), y = inf_to_unit(w.imag);
            r = {0.0 * (z.real * x + z.imag * y), 0.0 * (z.imag * x - z.real * y)};
        }
    }
    return r;
}

std::expected<ComplexParts, RunError> real_div_complex(double c, ComplexParts w) {
    const double p = w.real, q = w.imag;
    ComplexParts r;
    if (std::fabs(p) >= std::fabs(q)) {
        if (p == 0.0) return std::unexpected(zero_division());
        const double ratio = q / p;
        const double s = p + q * ratio;
        r = {c / s, (-c * ratio) / s};
    } else if (std::fabs(p) < std::fabs(q)) {
        const double ratio = p / q;
        const double s = p * ratio + q;
        r = {(ratio * c) / s, -c / s};
    } else {
        r = {NAN, NAN};
    }
    if (std::isnan(r.real) && std::isnan(r.imag) && (std::isinf(p) || std::isinf(q)) && std::isfinite(c)) {
        const double x = inf_to_unit(p), y = inf_to_unit(q);
        r = {0.0 * (c * x), 0.0 * (-c * y)};
    }
    return r;
}

std::expected<ComplexParts, RunError> complex_pow(ComplexParts z, ComplexParts w) {
    ComplexParts r;
    if (w.imag == 0.0 && w.real == std::floor(w.real) && std::fabs(w.real) <= 100.0) {
        // An integral exponent: by squaring.
        const int64_t n = static_cast<int64_t>(w.real);
        if (n >= 0) {
            r = power_unsigned(z, static_cast<uint64_t>(n));
        } else {
            auto q = complex_div({1.0, 0.0}, power_unsigned(z, static_cast<uint64_t>(-n)));
            if (!q) return std::unexpected(zero_to_negative_power());
            r = *q;
        }
    } else if (w.real == 0.0 && w.imag == 0.0) {
        r = {1.0, 0.0};
    } else if (z.real == 0.0 && z.imag == 0.0) {
        if (w.imag != 0.0 || w.real < 0.0) return std::unexpected(zero_to_negative_power());
        r = {0.0, 0.0};
    } else {
        const double vabs = std::hypot(z.real, z.imag);
        double len = std::pow(vabs, w.real);
        const double at = std::atan2(z.imag, z.real);
        double phase = at * w.real;
        if (w.imag != 0.0) {
            len /= std::exp(at * w.imag);
            phase += w.imag * std::log(vabs);
        }
        r = {len * std::cos(phase), len * std::sin(phase)};
    }
    if (std::isinf(r.real) || std::isinf(r.imag))
        return std::unexpected(RunError::exc(ExcType::OverflowError, std::string("complex exponentiation")));
    return r;
}

std::expected<double, RunError> complex_abs(ComplexParts z) {
    if (std::isinf(z.real) || std::isinf(z.imag)) return INFINITY;
    if (std::isnan(z.real) || std::isnan(z.imag)) return NAN;
    const double r = std::hypot(z.real, z.imag);
    if (std::isinf(r)) return std::unexpected(RunError::exc(ExcType::OverflowError, std::string("absolute value too large")));
    return r;
}

ComplexOpResult complex_add(const Complex& z, Value other, Heap& heap, const Interns& interns) {
    return with_operand(other, heap, interns, [&](const ComplexOperand& w) -> std::expected<ComplexParts, RunError> {
        if (!w.is_complex) return ComplexParts{z.real + w.value.real, z.imag};
        return ComplexParts{z.real + w.value.real, z.imag + w.value.imag};
    });
}

ComplexOpResult complex_sub(const Complex& z, Value other, Heap& heap, const Interns& interns) {
    return with_operand(other, heap, interns, [&](const ComplexOperand& w) -> std::expected<ComplexParts, RunError> {
        if (!w.is_complex) return ComplexParts{z.real - w.value.real, z.imag};
        return ComplexParts{z.real - w.value.real, z.imag - w.value.imag};
    });
}

ComplexOpResult complex_rsub(const Complex& z, Value other, Heap& heap, const Interns& interns) {
    return with_operand(other, heap, interns, [&](const ComplexOperand& w) -> std::expected<ComplexParts, RunError> {
        if (!w.is_complex) return ComplexParts{w.value.real - z.real, -z.imag};
        return ComplexParts{w.value.real - z.real, w.value.imag - z.imag};
    });
}

ComplexOpResult complex_mul(const Complex& z, Value other, Heap& heap, const Interns& interns) {
    return with_operand(other, heap, interns, [&](const ComplexOperand& w) -> std::expected<ComplexParts, RunError> {
        if (!w.is_complex) return ComplexParts{z.real * w.value.real, z.imag * w.value.real};
        return complex_prod(parts(z), w.value);
    });
}

ComplexOpResult complex_truediv(const Complex& z, Value other, Heap& heap, const Interns& interns) {
    return with_operand(other, heap, interns, [&](const ComplexOperand& w) -> std::expected<ComplexParts, RunError> {
        if (w.is_complex) return complex_div(parts(z), w.value);
        if (w.value.real == 0.0) return std::unexpected(zero_division());
        return ComplexParts{z.real / w.value.real, z.imag / w.value.real};
    });
}

ComplexOpResult complex_rtruediv(const Complex& z, Value other, Heap& heap, const Interns& interns) {
    return with_operand(other, heap, interns, [&](const ComplexOperand& w) -> std::expected<ComplexParts, RunError> {
        if (w.is_complex) return complex_div(w.value, parts(z));
        return real_div_complex(w.value.real, parts(z));
    });
}

ComplexOpResult complex_power(const Complex& z, Value other, bool reflected, bool has_modulo, Heap& heap,
                              const Interns& interns) {
    if (has_modulo) return std::unexpected(RunError::exc(ExcType::ValueError, std::string("complex modulo")));
    return with_operand(other, heap, interns, [&](const ComplexOperand& w) {
        return reflected ? complex_pow(w.value, parts(z)) : complex_pow(parts(z), w.value);
    });
}

Value complex_neg(const Complex& z, Heap& heap) { return make({-z.real, -z.imag}, heap); }

Value complex_conjugate(const Complex& z, Heap& heap) { return make({z.real, -z.imag}, heap); }

}  // namespace orvik
