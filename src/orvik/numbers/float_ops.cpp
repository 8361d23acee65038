#include "orvik/numbers/float_ops.h"

#include <cmath>
#include <numbers>

#include "orvik/heap/heap_data.h"

namespace orvik {

namespace {

SimpleException simple_exc(ExcType type, const char* message) {
    SimpleException e;
    e.exc_type = type;
    e.arg = std::string(message);
    return e;
}

bool is_zero(double d) { return d == 0.0; }

}  // namespace

SimpleException zero_division_error() { return simple_exc(ExcType::ZeroDivisionError, "division by zero"); }

std::optional<double> bigint_to_f64(const types::BigInt& value) {
    mpz_srcptr v = value.raw();
    const int sign = mpz_sgn(v);
    if (sign == 0) return 0.0;
    const size_t bits = mpz_sizeinbase(v, 2);
    double magnitude;
    if (bits <= 64) {
        mpz_t a;
        mpz_init(a);
        mpz_abs(a, v);
        uint64_t u = 0;
        mpz_export(&u, nullptr, -1, sizeof(u), 0, 0, a);
        mpz_clear(a);
        magnitude = static_cast<double>(u);  // the hardware conversion rounds to nearest, ties to even
    } else {
        if (bits > 1025) return std::nullopt;
        // The top 55 bits with every lower bit folded into the last one: converting that to a
        // double rounds exactly as rounding the whole value would.
        mpz_t top;
        mpz_init(top);
        mpz_abs(top, v);
        const size_t shift = bits - 55;
        const bool sticky = mpz_scan1(top, 0) < shift;
        mpz_tdiv_q_2exp(top, top, shift);
        uint64_t u = 0;
        mpz_export(&u, nullptr, -1, sizeof(u), 0, 0, top);
        mpz_clear(top);
        if (sticky) u |= 1;
        magnitude = std::ldexp(static_cast<double>(u), static_cast<int>(shift));
        if (std::isinf(magnitude)) return std::nullopt;
    }
    return sign < 0 ? -magnitude : magnitude;
}

std::expected<std::optional<double>, SimpleException> operand_as_float(Value other, Heap& heap, const Interns& interns) {
    auto from_big = [](const types::BigInt& b) -> std::expected<std::optional<double>, SimpleException> {
        if (auto d = bigint_to_f64(b)) return std::optional<double>(*d);
        return std::unexpected(simple_exc(ExcType::OverflowError, "int too large to convert to float"));
    };
    switch (other.kind()) {
        case ValueKind::Bool:
            return std::optional<double>(other.as_bool() ? 1.0 : 0.0);
        case ValueKind::Int:
            return std::optional<double>(static_cast<double>(other.as_int()));
        case ValueKind::Float:
            return std::optional<double>(other.as_float());
        case ValueKind::InternLongInt:
            return from_big(interns.get_long_int(other.long_int_id()).value);
        case ValueKind::Ref: {
            HeapView view = heap.view(other);
            if (const LongInt* big = view.data_if<LongInt>()) return from_big(big->value);
            return std::optional<double>();
        }
        default:
            return std::optional<double>();
    }
}

double float_mod_core(double v, double w) {
    double m = std::fmod(v, w);
    if (is_zero(m)) return std::copysign(0.0, w);
    if ((w < 0) != (m < 0)) m += w;
    return m;
}

double float_floor_div_core(double v, double w) {
    const double m = std::fmod(v, w);
    double d = (v - m) / w;
    if (!is_zero(m) && (w < 0) != (m < 0)) d -= 1.0;
    if (!is_zero(d)) {
        double f = std::floor(d);
        if (d - f > 0.5) f += 1.0;
        return f;
    }
    return std::copysign(0.0, v / w);
}

std::expected<Value, SimpleException> float_divmod_value(double v, double w, Heap& heap) {
    if (is_zero(w)) return std::unexpected(zero_division_error());
    double m = std::fmod(v, w);
    double d = (v - m) / w;
    if (is_zero(m)) {
        m = std::copysign(0.0, w);
    } else if ((w < 0) != (m < 0)) {
        m += w;
        d -= 1.0;
    }
    double f;
    if (!is_zero(d)) {
        f = std::floor(d);
        if (d - f > 0.5) f += 1.0;
    } else {
        f = std::copysign(0.0, v / w);
    }
    const Value items[] = {Value::floating(f), Value::floating(m)};
    return heap.allocate_value(Tuple(items));
}

std::expected<double, SimpleException> float_pow_real(double base, double exponent) {
    if (std::isfinite(exponent) && exponent < 0 && is_zero(base))
        return std::unexpected(simple_exc(ExcType::ZeroDivisionError, "zero to a negative power"));
    const double r = std::pow(base, exponent);
    if (std::isinf(r) && std::isfinite(base) && std::isfinite(exponent))
        return std::unexpected(simple_exc(ExcType::OverflowError, "(34, 'Numerical result out of range')"));
    return r;
}

std::expected<Value, SimpleException> float_pow_value(double base, double exponent, Heap& heap) {
    if (std::isfinite(exponent) && exponent != std::trunc(exponent) && base < 0 && std::isfinite(base)) {
        // The complex power of (base + 0j) ** (exponent + 0j) on its polar path: the base is not
        // zero and the exponent is real and fractional.
        const double vabs = std::hypot(base, 0.0);
        const double len = std::pow(vabs, exponent);
        const double phase = exponent * std::atan2(0.0, base);
        const double re = len * std::cos(phase);
        const double im = len * std::sin(phase);
        if (std::isinf(re) || std::isinf(im))
            return std::unexpected(simple_exc(ExcType::OverflowError, "complex exponentiation"));
        return heap.allocate_value(Complex{re, im});
    }
    auto r = float_pow_real(base, exponent);
    if (!r) return std::unexpected(std::move(r.error()));
    return Value::floating(*r);
}

namespace {

// Widens the other operand, then applies `op` to (a, b) in the member's order.
template <class Op>
FloatOpResult with_operand(Value other, Heap& heap, const Interns& interns, Op op) {
    auto w = operand_as_float(other, heap, interns);
    if (!w) return std::unexpected(std::move(w.error()));
    if (!*w) return std::optional<Value>();
    auto r = op(**w);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::optional<Value>(*r);
}

using Expected = std::expected<Value, SimpleException>;

Expected mod_of(double a, double b) {
    if (is_zero(b)) return std::unexpected(zero_division_error());
    return Value::floating(float_mod_core(a, b));
}
Expected truediv_of(double a, double b) {
    if (is_zero(b)) return std::unexpected(zero_division_error());
    return Value::floating(a / b);
}
Expected floordiv_of(double a, double b) {
    if (is_zero(b)) return std::unexpected(zero_division_error());
    return Value::floating(float_floor_div_core(a, b));
}

}  // namespace

FloatOpResult float_sub(double x, Value other, Heap& heap, const Interns& interns) {
    return with_operand(other, heap, interns, [&](double o) -> Expected { return Value::floating(x - o); });
}
FloatOpResult float_rsub(double x, Value other, Heap& heap, const Interns& interns) {
    return with_operand(other, heap, interns, [&](double o) -> Expected { return Value::floating(o - x); });
}
FloatOpResult float_mod(double x, Value other, Heap& heap, const Interns& interns) {
    return with_operand(other, heap, interns, [&](double o) { return mod_of(x, o); });
}
FloatOpResult float_rmod(double x, Value other, Heap& heap, const Interns& interns) {
    return with_operand(other, heap, interns, [&](double o) { return mod_of(o, x); });
}
FloatOpResult float_truediv(double x, Value other, Heap& heap, const Interns& interns) {
    return with_operand(other, heap, interns, [&](double o) { return truediv_of(x, o); });
}
FloatOpResult float_rtruediv(double x, Value other, Heap& heap, const Interns& interns) {
    return with_operand(other, heap, interns, [&](double o) { return truediv_of(o, x); });
}
FloatOpResult float_floordiv(double x, Value other, Heap& heap, const Interns& interns) {
    return with_operand(other, heap, interns, [&](double o) { return floordiv_of(x, o); });
}
FloatOpResult float_rfloordiv(double x, Value other, Heap& heap, const Interns& interns) {
    return with_operand(other, heap, interns, [&](double o) { return floordiv_of(o, x); });
}
FloatOpResult float_divmod(double x, Value other, Heap& heap, const Interns& interns) {
    return with_operand(other, heap, interns, [&](double o) { return float_divmod_value(x, o, heap); });
}
FloatOpResult float_rdivmod(double x, Value other, Heap& heap, const Interns& interns) {
    return with_operand(other, heap, interns, [&](double o) { return float_divmod_value(o, x, heap); });
}
FloatOpResult float_pow(double x, Value other, Heap& heap, const Interns& interns) {
    return with_operand(other, heap, interns, [&](double o) { return float_pow_value(x, o, heap); });
}

std::expected<void, SimpleException> check_nonzero_divisor_bigint(int sign, double d, uint8_t selector) {
    if (selector == 0 ? is_zero(d) : sign == 0) return std::unexpected(zero_division_error());
    return {};
}

std::expected<void, SimpleException> check_nonzero_divisor_int(int64_t i, double d, uint8_t selector) {
    if (selector == 0 ? is_zero(d) : i == 0) return std::unexpected(zero_division_error());
    return {};
}

}  // namespace orvik
