// math.log, log2 and log10, which take integers of any size (an integer beyond the float range
// has its logarithm from its leading bits and its bit length), and math.floor, ceil and trunc,
// which answer integers through the rounding protocol.
#include <cmath>

#include <fmt/format.h>
#include <gmp.h>

#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/decimal/decimal_py.h"
#include "orvik/modules/math/math_module.h"
#include "orvik/modules/module_functions.h"
#include "orvik/numbers/float_ops.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/numbers/int_constructors.h"
#include "orvik/numbers/int_ops.h"

namespace orvik {

namespace {

// A logarithm function and its value at 2.
struct LogKind {
    double (*f)(double);
    double f2;
};

double natural_log(double x) { return std::log(x); }
double binary_log(double x) { return std::log2(x); }
double decimal_log(double x) { return std::log10(x); }

RunError not_positive() { return RunError::exc(ExcType::ValueError, "expected a positive input"); }

// The logarithm of a positive integer too large for a float: e * f(2) + f(W), where W in [0.5, 1]
// is the 64 leading bits (the last one sticky) over 2^64.
double log_of_large(const types::BigInt& n, LogKind kind) {
    const uint64_t e = bigint_bit_length(n);
    types::BigInt top;
    mpz_tdiv_q_2exp(top.raw(), n.raw(), e - 64);
    uint64_t m = 0;
    mpz_export(&m, nullptr, -1, sizeof m, 0, 0, top.raw());
    if (mpz_scan1(n.raw(), 0) < e - 64) m |= 1;
    const double w = static_cast<double>(m) / 18446744073709551616.0;
    if (w < 1.0) return static_cast<double>(e) * kind.f2 + kind.f(w);
    return static_cast<double>(e + 1) * kind.f2 - kind.f2;
}

std::expected<double, RunError> math_log_of(VM& vm, Value v, LogKind kind) {
    if (v.is(ValueKind::Bool)) {
        if (!v.as_bool()) return std::unexpected(not_positive());
        return kind.f(1.0);
    }
    if (v.is_int()) {
        if (v.as_int() <= 0) return std::unexpected(not_positive());
        return kind.f(static_cast<double>(v.as_int()));
    }
    if (v.is(ValueKind::InternLongInt) || (v.is_ref() && v.entry()->kind() == HeapKind::LongInt)) {
        const types::BigInt n = *to_bigint(v, vm.heap, vm.interns);
        if (n.is_negative()) return std::unexpected(not_positive());
        if (std::optional<double> r = bigint_to_f64(n)) return kind.f(*r);
        return log_of_large(n, kind);
    }
    std::expected<double, RunError> x = math_real_arg(vm, v);
    if (!x) return std::unexpected(std::move(x.error()));
    if (*x > 0.0 || std::isnan(*x)) return kind.f(*x);
    return std::unexpected(RunError::exc(ExcType::ValueError, fmt::format("expected a positive input, got {}", math_float_text(*x))));
}

// The rounding protocol of floor, ceil and trunc: the result, none when the argument's kind
// takes no part in it, or the error.
using Rounded = std::expected<std::optional<Value>, RunError>;

Rounded round_by_protocol(VM& vm, Value x, MathFunction f) {
    if (x.is_int() || x.is(ValueKind::InternLongInt) || (x.is_ref() && x.entry()->kind() == HeapKind::LongInt))
        return std::optional<Value>(clone_value(x, vm.heap));
    if (x.is(ValueKind::Bool)) return std::optional<Value>(Value::integer(x.as_bool() ? 1 : 0));
    if (x.is_float()) {
        const double d = x.as_float();
        const double r = f == MathFunction::Floor ? std::floor(d) : f == MathFunction::Ceil ? std::ceil(d) : std::trunc(d);
        std::expected<Value, RunError> i = int_from_float(r, vm.heap);
        if (!i) return std::unexpected(std::move(i.error()));
        return std::optional<Value>(*i);
    }
    if (is_decimal_value(x)) {
        const decimal::Rounding mode = f == MathFunction::Floor  ? decimal::Rounding::Floor
                                       : f == MathFunction::Ceil ? decimal::Rounding::Ceiling
                                                                 : decimal::Rounding::Down;
        std::expected<Value, RunError> i = decimal_to_int(vm, x.entry()->data<Decimal>(), mode);
        if (!i) return std::unexpected(std::move(i.error()));
        return std::optional<Value>(*i);
    }
    if (x.is_ref() && x.entry()->kind() == HeapKind::Instance) {
        const char* dunder = f == MathFunction::Floor ? "__floor__" : f == MathFunction::Ceil ? "__ceil__" : "__trunc__";
        return call_instance_dunder(vm, x, dunder, ArgValues{});
    }
    return std::optional<Value>();
}

IndexHookFn index_hook(VM& vm) {
    return [&vm](const Value& v) -> std::expected<std::optional<Value>, RunError> {
        if (v.is_ref() && v.entry()->kind() == HeapKind::Instance) return call_instance_dunder_int(vm, v, "__index__");
        return std::optional<Value>();
    };
}

// The float of a number for the fallback of floor and ceil: through __float__, then __index__.
std::expected<std::optional<double>, RunError> float_or_index(VM& vm, Value x) {
    if (x.is_ref() && x.entry()->kind() == HeapKind::Instance) {
        DunderResult f = call_instance_dunder(vm, x, "__float__", ArgValues{});
        if (!f) return std::unexpected(std::move(f.error()));
        if (*f) {
            HeapGuard<Value> held(**f, vm.heap);
            if (!held->is_float())
                return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("{}.__float__ returned non-float (type {})",
                                                                                     value_type_name(vm, x),
                                                                                     value_type_name(vm, held.get()))));
            return std::optional<double>(held->as_float());
        }
    }
    return py_float_operand(x, vm.heap, vm.interns, index_hook(vm));
}

}  // namespace

std::expected<Value, RunError> math_log_function(VM& vm, uint32_t function, ArgValues&& args) {
    const auto f = static_cast<MathFunction>(function);
    if (f == MathFunction::Log) {
        static constexpr LogKind kNatural{natural_log, 0.6931471805599453};
        auto given = math_one_or_two_args(vm, "log", "math.log", std::move(args));
        if (!given) return std::unexpected(std::move(given.error()));
        HeapGuard<Value> x(given->first, vm.heap);
        HeapGuard<Value> base(given->second.value_or(Value::undefined()), vm.heap);
        std::expected<double, RunError> lx = math_log_of(vm, x.get(), kNatural);
        if (!lx) return std::unexpected(std::move(lx.error()));
        if (!given->second) return Value::floating(*lx);
        std::expected<double, RunError> lb = math_log_of(vm, base.get(), kNatural);
        if (!lb) return std::unexpected(std::move(lb.error()));
        if (*lb == 0.0) return std::unexpected(RunError::exc(ExcType::ZeroDivisionError, "division by zero"));
        return Value::floating(*lx / *lb);
    }
    const bool binary = f == MathFunction::Log2;
    const LogKind kind = binary ? LogKind{binary_log, 1.0} : LogKind{decimal_log, 0.3010299956639812};
    std::expected<Value, RunError> arg = math_one_arg(vm, f, std::move(args));
    if (!arg) return std::unexpected(std::move(arg.error()));
    HeapGuard<Value> held(*arg, vm.heap);
    std::expected<double, RunError> r = math_log_of(vm, held.get(), kind);
    if (!r) return std::unexpected(std::move(r.error()));
    return Value::floating(*r);
}

std::expected<Value, RunError> math_rounding_function(VM& vm, uint32_t function, ArgValues&& args) {
    const auto f = static_cast<MathFunction>(function);
    std::expected<Value, RunError> arg = math_one_arg(vm, f, std::move(args));
    if (!arg) return std::unexpected(std::move(arg.error()));
    HeapGuard<Value> held(*arg, vm.heap);
    Rounded r = round_by_protocol(vm, held.get(), f);
    if (!r) return std::unexpected(std::move(r.error()));
    if (*r) return **r;
    if (f == MathFunction::Trunc)
        return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("type {} doesn't define __trunc__ method",
                                                                             value_type_name(vm, held.get()))));
    std::expected<std::optional<double>, RunError> d = float_or_index(vm, held.get());
    if (!d) return std::unexpected(std::move(d.error()));
    if (!*d)
        return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("must be real number, not {}", value_type_name(vm, held.get()))));
    return int_from_float(f == MathFunction::Floor ? std::floor(**d) : std::ceil(**d), vm.heap);
}

}  // namespace orvik
