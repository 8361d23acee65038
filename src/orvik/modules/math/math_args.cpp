// The math module's dispatcher and the argument rules its functions share: the call shapes with
// their arity errors, the float and integer conversions, the way a float is written into a
// message, and the shared range and domain errors.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>
#include <gmp.h>

#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/math/math_module.h"
#include "orvik/modules/module_functions.h"
#include "orvik/numbers/float_ops.h"
#include "orvik/numbers/int_ops.h"
#include "orvik/types/numbers.h"

namespace orvik {

namespace {

bool is_big_int(Value v) {
    return v.is(ValueKind::InternLongInt) || (v.is_ref() && v.entry()->kind() == HeapKind::LongInt);
}

// The positional count a call shape shows in the arity messages: keywords are not counted.
size_t shown_positional_count(const ArgValues& args) {
    if (std::holds_alternative<args::Kwargs>(args.form)) return 0;
    return args.positional_count();
}

// "math." and the function's Python name.
std::string qualified_name(MathFunction f) {
    return fmt::format("math.{}", module_function_python_name(FunctionModule::Math, static_cast<uint8_t>(f)));
}

// A Decimal's float: infinities and NaNs keep their sign, a finite value is correctly rounded.
std::expected<double, RunError> decimal_float(const Decimal& d) {
    std::optional<double> f = d.to_f64();
    if (!f) return std::unexpected(RunError::exc(ExcType::ValueError, "cannot convert signaling NaN to float"));
    return *f;
}

}  // namespace

std::expected<double, RunError> math_real_arg(VM& vm, Value v) {
    if (v.is_float()) return v.as_float();
    if (v.is_int()) return static_cast<double>(v.as_int());
    if (v.is(ValueKind::Bool)) return v.as_bool() ? 1.0 : 0.0;
    if (is_big_int(v)) {
        std::optional<types::BigInt> big = to_bigint(v, vm.heap, vm.interns);
        std::optional<double> d = bigint_to_f64(*big);
        if (!d) return std::unexpected(RunError::exc(ExcType::OverflowError, "int too large to convert to float"));
        return *d;
    }
    if (v.is_ref() && v.entry()->kind() == HeapKind::Decimal) return decimal_float(v.entry()->data<Decimal>());
    return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("must be real number, not {}", value_type_name(vm, v))));
}

std::expected<types::BigInt, RunError> math_int_arg(VM& vm, Value v) {
    if (v.is_int()) return types::BigInt(v.as_int());
    if (v.is(ValueKind::Bool)) return types::BigInt(v.as_bool() ? 1 : 0);
    if (is_big_int(v)) return *to_bigint(v, vm.heap, vm.interns);
    return std::unexpected(type_error_not_integer(value_type_name(vm, v)));
}

std::string math_float_text(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    char buffer[64];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<size_t>(r.ptr - buffer));
    // "-d.ddde+XX": the sign, the digits without the point, the decimal exponent.
    const bool negative = text.front() == '-';
    const size_t e_at = text.find('e');
    std::string digits;
    for (char c : text.substr(negative ? 1 : 0, e_at - (negative ? 1 : 0)))
        if (c != '.') digits += c;
    const int exponent = std::atoi(std::string(text.substr(e_at + 1)).c_str());
    std::string out = negative ? "-" : "";
    const double magnitude = std::fabs(x);
    if (magnitude != 0.0 && (magnitude < 1e-4 || magnitude >= 1e16)) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        return out + fmt::format("e{}", exponent);
    }
    if (exponent >= 0) {
        const size_t whole = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits + std::string(whole - digits.size(), '0') + ".0";
        } else {
            out += digits.substr(0, whole) + "." + digits.substr(whole);
        }
        return out;
    }
    return out + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
}

RunError math_range_error() { return RunError::exc(ExcType::OverflowError, "math range error"); }
RunError math_domain_error() { return RunError::exc(ExcType::ValueError, "math domain error"); }

std::expected<Value, RunError> math_one_arg(VM& vm, MathFunction f, ArgValues&& args) {
    if (auto* one = std::get_if<args::One>(&args.form)) {
        const Value v = one->a;
        args.form = args::Empty{};
        return v;
    }
    const size_t given = shown_positional_count(args);
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(type_error_arg_count(qualified_name(f), 1, given));
}

std::expected<std::pair<Value, Value>, RunError> math_two_args(VM& vm, MathFunction f, ArgValues&& args) {
    if (auto* two = std::get_if<args::Two>(&args.form)) {
        const std::pair<Value, Value> values(two->a, two->b);
        args.form = args::Empty{};
        return values;
    }
    const size_t given = shown_positional_count(args);
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(type_error_arg_count(qualified_name(f), 2, given));
}

std::expected<std::pair<Value, std::optional<Value>>, RunError> math_one_or_two_args(VM& vm, std::string_view name,
                                                                                     std::string_view keyword_name,
                                                                                     ArgValues&& args) {
    if (auto* one = std::get_if<args::One>(&args.form)) {
        const Value v = one->a;
        args.form = args::Empty{};
        return std::pair<Value, std::optional<Value>>(v, std::nullopt);
    }
    if (auto* two = std::get_if<args::Two>(&args.form)) {
        const std::pair<Value, std::optional<Value>> values(two->a, two->b);
        args.form = args::Empty{};
        return values;
    }
    const size_t given = args.positional_count();
    const bool keywords = args.has_keywords();
    drop_with_heap(std::move(args), vm.heap);
    if (keywords) return std::unexpected(type_error_no_kwargs(keyword_name));
    if (given == 0) return std::unexpected(type_error_at_least_args(name, 1, 0));
    return std::unexpected(type_error_at_most_args(name, 2, given));
}

ValueResult dispatch_math(VM& vm, uint32_t function, ArgValues&& args) {
    switch (static_cast<MathFunction>(function)) {
        case MathFunction::Floor:
        case MathFunction::Ceil:
        case MathFunction::Trunc:
            return math_rounding_function(vm, function, std::move(args));
        case MathFunction::Isqrt:
        case MathFunction::Factorial:
        case MathFunction::Gcd:
        case MathFunction::Lcm:
        case MathFunction::Comb:
        case MathFunction::Perm:
            return math_integer_function(vm, function, std::move(args));
        case MathFunction::Log:
        case MathFunction::Log2:
        case MathFunction::Log10:
            return math_log_function(vm, function, std::move(args));
        case MathFunction::Hypot:
            return math_hypot(vm, std::move(args));
        case MathFunction::Dist:
            return math_dist(vm, std::move(args));
        case MathFunction::Fsum:
            return math_fsum(vm, std::move(args));
        case MathFunction::Prod:
            return math_prod(vm, std::move(args));
        case MathFunction::Sumprod:
            return math_sumprod(vm, std::move(args));
        case MathFunction::Fma:
            return math_fma(vm, std::move(args));
        default:
            return math_float_function(vm, function, std::move(args));
    }
}

}  // namespace orvik
