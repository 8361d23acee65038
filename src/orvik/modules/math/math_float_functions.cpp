// The math functions of floats: the elementary functions with the inputs they refuse before the
// computation and the results they refuse after it, the float predicates and manipulations, the
// two remainders, pow, degrees and radians, and isclose.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>
#include <gmp.h>

#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/math/math_module.h"
#include "orvik/modules/module_functions.h"
#include "orvik/numbers/int_ops.h"
#include "orvik/types/tuple.h"

namespace orvik {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

std::optional<RunError> require_finite(double x) {
    if (std::isinf(x)) return value_error(fmt::format("expected a finite input, got {}", math_float_text(x)));
    return std::nullopt;
}

std::optional<RunError> require_unit_interval(double x) {
    if (std::fabs(x) > 1.0)
        return value_error(fmt::format("expected a number in range from -1 up to 1, got {}", math_float_text(x)));
    return std::nullopt;
}

std::optional<RunError> require_gamma_domain(double x) {
    const bool passes = (x > 0.0 && std::isfinite(x)) || std::isinf(x) || std::isnan(x) || x != std::trunc(x);
    if (passes) return std::nullopt;
    return value_error(fmt::format("expected a noninteger or positive integer, got {}", math_float_text(x)));
}

// The check before the computation of a one-argument function; none when x passes.
std::optional<RunError> refused_before(MathFunction f, double x) {
    switch (f) {
        case MathFunction::Sqrt:
            if (x < 0.0) return value_error(fmt::format("expected a nonnegative input, got {}", math_float_text(x)));
            return std::nullopt;
        case MathFunction::Log1p:
            if (x <= -1.0) return value_error(fmt::format("expected argument value > -1, got {}", math_float_text(x)));
            return std::nullopt;
        case MathFunction::Sin:
        case MathFunction::Cos:
        case MathFunction::Tan:
            return require_finite(x);
        case MathFunction::Asin:
        case MathFunction::Acos:
            return require_unit_interval(x);
        case MathFunction::Acosh:
            if (x < 1.0)
                return value_error(fmt::format("expected argument value not less than 1, got {}", math_float_text(x)));
            return std::nullopt;
        case MathFunction::Atanh:
            if (std::fabs(x) >= 1.0)
                return value_error(fmt::format("expected a number between -1 and 1, got {}", math_float_text(x)));
            return std::nullopt;
        case MathFunction::Gamma:
            if (x == -kInf) return value_error("expected a noninteger or positive integer, got -inf");
            return require_gamma_domain(x);
        case MathFunction::Lgamma:
            return require_gamma_domain(x);
        default:
            return std::nullopt;
    }
}

// Whether an infinite result of a finite argument is the OverflowError "math range error".
bool overflow_is_refused(MathFunction f) {
    switch (f) {
        case MathFunction::Exp:
        case MathFunction::Exp2:
        case MathFunction::Expm1:
        case MathFunction::Sinh:
        case MathFunction::Cosh:
        case MathFunction::Gamma:
        case MathFunction::Lgamma:
            return true;
        default:
            return false;
    }
}

double compute_one(MathFunction f, double x) {
    switch (f) {
        case MathFunction::Sqrt: return std::sqrt(x);
        case MathFunction::Cbrt: return std::cbrt(x);
        case MathFunction::Exp: return std::exp(x);
        case MathFunction::Exp2: return std::exp2(x);
        case MathFunction::Expm1: return std::expm1(x);
        case MathFunction::Log1p: return std::log1p(x);
        case MathFunction::Fabs: return std::fabs(x);
        case MathFunction::Sin: return std::sin(x);
        case MathFunction::Cos: return std::cos(x);
        case MathFunction::Tan: return std::tan(x);
        case MathFunction::Asin: return std::asin(x);
        case MathFunction::Acos: return std::acos(x);
        case MathFunction::Atan: return std::atan(x);
        case MathFunction::Sinh: return std::sinh(x);
        case MathFunction::Cosh: return std::cosh(x);
        case MathFunction::Tanh: return std::tanh(x);
        case MathFunction::Asinh: return std::asinh(x);
        case MathFunction::Acosh: return std::acosh(x);
        case MathFunction::Atanh: return std::atanh(x);
        case MathFunction::Erf: return std::erf(x);
        case MathFunction::Erfc: return std::erfc(x);
        case MathFunction::Gamma: return std::tgamma(x);
        case MathFunction::Lgamma: return std::lgamma(x);
        case MathFunction::Degrees: return x * 57.29577951308232;
        case MathFunction::Radians: return x * 0.017453292519943295;
        default: ORVIK_UNREACHABLE("not a one-argument float function");
    }
}

// The gap from |x| to the next float up; for the largest float the gap below it (the next float
// up is infinity, which is no gap).
double ulp_of(double x) {
    if (std::isnan(x)) return kNan;
    x = std::fabs(x);
    if (std::isinf(x)) return kInf;
    if (x == 0.0) return std::numeric_limits<double>::denorm_min();
    const double up = std::nextafter(x, kInf);
    if (std::isinf(up)) return x - std::nextafter(x, -kInf);
    return up - x;
}

double next_after(double x, double y) {
    if (std::isnan(x) || std::isnan(y)) return x + y;
    if (std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y)) return y;
    if (x == 0.0) {
        if (y == 0.0) return y;
        return std::copysign(std::numeric_limits<double>::denorm_min(), y);
    }
    uint64_t bits = std::bit_cast<uint64_t>(x);
    const bool away = (std::fabs(y) > std::fabs(x)) && (std::signbit(x) == std::signbit(y));
    bits = away ? bits + 1 : bits - 1;
    return std::bit_cast<double>(bits);
}

Value pair(Value a, Value b, Heap& heap) {
    const Value items[2] = {a, b};
    return allocate_tuple(items, heap);
}

std::expected<Value, RunError> one_argument_function(VM& vm, MathFunction f, ArgValues&& args) {
    std::expected<Value, RunError> arg = math_one_arg(vm, f, std::move(args));
    if (!arg) return std::unexpected(std::move(arg.error()));
    HeapGuard<Value> held(*arg, vm.heap);
    std::expected<double, RunError> converted = math_real_arg(vm, held.get());
    if (!converted) return std::unexpected(std::move(converted.error()));
    const double x = *converted;
    switch (f) {
        case MathFunction::Isnan: return Value::boolean(std::isnan(x));
        case MathFunction::Isinf: return Value::boolean(std::isinf(x));
        case MathFunction::Isfinite: return Value::boolean(std::isfinite(x));
        case MathFunction::Ulp: return Value::floating(ulp_of(x));
        case MathFunction::Modf: {
            if (std::isinf(x)) return pair(Value::floating(std::copysign(0.0, x)), Value::floating(x), vm.heap);
            double whole = 0.0;
            const double fraction = std::modf(x, &whole);
            return pair(Value::floating(fraction), Value::floating(whole), vm.heap);
        }
        case MathFunction::Frexp: {
            if (x == 0.0 || !std::isfinite(x)) return pair(Value::floating(x), Value::integer(0), vm.heap);
            int exponent = 0;
            const double mantissa = std::frexp(x, &exponent);
            return pair(Value::floating(mantissa), Value::integer(exponent), vm.heap);
        }
        default:
            break;
    }
    if (std::optional<RunError> refused = refused_before(f, x)) return std::unexpected(std::move(*refused));
    const double r = compute_one(f, x);
    if (std::isinf(r) && std::isfinite(x) && overflow_is_refused(f)) return std::unexpected(math_range_error());
    return Value::floating(r);
}

std::expected<Value, RunError> math_pow(double x, double y) {
    const double r = std::pow(x, y);
    if (std::isnan(r) && !std::isnan(x) && !std::isnan(y)) return std::unexpected(math_domain_error());
    if (std::isinf(r) && std::isfinite(x) && std::isfinite(y)) {
        if (x == 0.0 && y < 0.0) return std::unexpected(math_domain_error());
        return std::unexpected(math_range_error());
    }
    return Value::floating(r);
}

std::expected<Value, RunError> math_fmod(double x, double y) {
    if (std::isnan(x) || std::isnan(y)) return Value::floating(std::fmod(x, y));
    if (y != 0.0 && std::isfinite(x)) return Value::floating(std::fmod(x, y));
    return std::unexpected(math_domain_error());
}

std::expected<Value, RunError> math_remainder(double x, double y) {
    if (std::isnan(x) || std::isnan(y)) return Value::floating(kNan);
    if (y == 0.0 || std::isinf(x)) return std::unexpected(math_domain_error());
    if (std::isinf(y)) return Value::floating(x);
    return Value::floating(std::remainder(x, y));
}

// The exponent of ldexp: a bool or an int of any size, saturated to 64 bits.
std::expected<int64_t, RunError> ldexp_exponent(VM& vm, Value v) {
    if (v.is_int()) return v.as_int();
    if (v.is(ValueKind::Bool)) return v.as_bool() ? 1 : 0;
    std::expected<types::BigInt, RunError> big = math_int_arg(vm, v);
    if (!big) return std::unexpected(std::move(big.error()));
    return big->is_negative() ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

std::expected<Value, RunError> two_argument_function(VM& vm, MathFunction f, ArgValues&& args) {
    std::expected<std::pair<Value, Value>, RunError> given = math_two_args(vm, f, std::move(args));
    if (!given) return std::unexpected(std::move(given.error()));
    HeapGuard<Value> first(given->first, vm.heap);
    HeapGuard<Value> second(given->second, vm.heap);
    std::expected<double, RunError> x = math_real_arg(vm, first.get());
    if (!x) return std::unexpected(std::move(x.error()));
    if (f == MathFunction::Ldexp) {
        std::expected<int64_t, RunError> i = ldexp_exponent(vm, second.get());
        if (!i) return std::unexpected(std::move(i.error()));
        if (std::isnan(*x) || std::isinf(*x) || *x == 0.0) return Value::floating(*x);
        const int exponent = static_cast<int>(std::clamp<int64_t>(*i, std::numeric_limits<int32_t>::min(),
                                                                  std::numeric_limits<int32_t>::max()));
        const double r = std::scalbn(*x, exponent);
        if (std::isinf(r)) return std::unexpected(math_range_error());
        return Value::floating(r);
    }
    std::expected<double, RunError> y = math_real_arg(vm, second.get());
    if (!y) return std::unexpected(std::move(y.error()));
    switch (f) {
        case MathFunction::Pow: return math_pow(*x, *y);
        case MathFunction::Copysign: return Value::floating(std::copysign(*x, *y));
        case MathFunction::Nextafter: return Value::floating(next_after(*x, *y));
        case MathFunction::Atan2: return Value::floating(std::atan2(*x, *y));
        case MathFunction::Fmod: return math_fmod(*x, *y);
        case MathFunction::Remainder: return math_remainder(*x, *y);
        default: ORVIK_UNREACHABLE("not a two-argument float function");
    }
}

bool is_close(double a, double b, double rel_tol, double abs_tol) {
    if (a == b) return true;
    if (std::isinf(a) || std::isinf(b) || std::isnan(a) || std::isnan(b)) return false;
    const double d = std::fabs(a - b);
    const double relative = rel_tol * std::max(std::fabs(a), std::fabs(b));
    double bound = 0.0;
    if (std::isnan(relative)) {
        bound = abs_tol;
    } else if (std::isnan(abs_tol)) {
        bound = relative;
    } else {
        bound = std::max(relative, abs_tol);
    }
    return bound >= d;
}

std::expected<Value, RunError> math_isclose(VM& vm, ArgValues&& args) {
    Heap& heap = vm.heap;
    if (auto* two = std::get_if<args::Two>(&args.form)) {
        HeapGuard<Value> a(two->a, heap), b(two->b, heap);
        args.form = args::Empty{};
        std::expected<double, RunError> x = math_real_arg(vm, a.get());
        if (!x) return std::unexpected(std::move(x.error()));
        std::expected<double, RunError> y = math_real_arg(vm, b.get());
        if (!y) return std::unexpected(std::move(y.error()));
        return Value::boolean(is_close(*x, *y, 1e-09, 0.0));
    }
    if (args.positional_count() > 2) {
        const size_t given = args.positional_count();
        drop_with_heap(std::move(args), heap);
        return std::unexpected(type_error_positional_count("isclose", 2, given, true));
    }
    using P = NativeParam;
    static const NativeSignature signature =
        NativeSignature::make("isclose", ArgErrorStyle::Builtin,
                              {P::positional("a", false), P::positional("b", false), P::keyword_only("rel_tol"),
                               P::keyword_only("abs_tol")});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    std::array<HeapGuard<Value>, 4> held = {
        HeapGuard<Value>((*bound)[0].value_or(Value::undefined()), heap),
        HeapGuard<Value>((*bound)[1].value_or(Value::undefined()), heap),
        HeapGuard<Value>((*bound)[2].value_or(Value::floating(1e-09)), heap),
        HeapGuard<Value>((*bound)[3].value_or(Value::floating(0.0)), heap)};
    for (size_t i = 0; i < 2; ++i)
        if (!(*bound)[i])
            return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("isclose() missing required argument '{}' (pos {})",
                                                                                 i == 0 ? "a" : "b", i + 1)));
    double values[4];
    for (size_t i = 0; i < 4; ++i) {
        std::expected<double, RunError> v = math_real_arg(vm, held[i].get());
        if (!v) return std::unexpected(std::move(v.error()));
        values[i] = *v;
    }
    if (values[2] < 0.0 || values[3] < 0.0) return std::unexpected(value_error("tolerances must be non-negative"));
    return Value::boolean(is_close(values[0], values[1], values[2], values[3]));
}

}  // namespace

std::expected<Value, RunError> math_float_function(VM& vm, uint32_t function, ArgValues&& args) {
    const auto f = static_cast<MathFunction>(function);
    switch (f) {
        case MathFunction::Pow:
        case MathFunction::Copysign:
        case MathFunction::Nextafter:
        case MathFunction::Atan2:
        case MathFunction::Fmod:
        case MathFunction::Remainder:
        case MathFunction::Ldexp:
            return two_argument_function(vm, f, std::move(args));
        case MathFunction::Isclose:
            return math_isclose(vm, std::move(args));
        default:
            return one_argument_function(vm, f, std::move(args));
    }
}

}  // namespace orvik
