#include "orvik/numbers/number_methods.h"

#include <bit>
#include <cfloat>
#include <cmath>

#include <fmt/format.h>

#include "orvik/args/arg_errors.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
#include "orvik/errors/exception_private.h"
#include "orvik/numbers/int_ops.h"
#include "orvik/numbers/number_text.h"
#include "orvik/types/numbers.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"

namespace orvik {

namespace {

Value pair_tuple(Value a, Value b, Heap& heap) {
    const Value items[2] = {a, b};
    return allocate_tuple(items, heap);
}

uint64_t magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// The int methods shared by int and bool receivers, on the integer's big form or its inline
// value; none for a name that is no such method.
std::optional<std::expected<Value, RunError>> int_method(const Value& n, VM& vm, std::string_view name,
                                                         ArgValues&& args) {
    Heap& heap = vm.heap;
    if (name != "bit_length" && name != "bit_count" && name != "as_integer_ratio" && name != "is_integer" &&
        name != "conjugate") {
        return std::nullopt;
    }
    if (auto r = std::move(args).check_no_args(fmt::format("int.{}", name), heap); !r) {
        return std::unexpected(std::move(r.error()));
    }
    if (name == "is_integer") return Value::boolean(true);
    if (name == "as_integer_ratio") return pair_tuple(clone_value(n, heap), Value::integer(1), heap);
    if (name == "conjugate") return clone_value(n, heap);
    if (n.is_int()) {
        const uint64_t m = magnitude(n.as_int());
        return Value::integer(name == "bit_count" ? std::popcount(m) : 64 - std::countl_zero(m));
    }
    std::optional<types::BigInt> big = to_bigint(n, heap, vm.interns);
    if (!big) ORVIK_UNREACHABLE("an int method is given an int");
    if (name == "bit_length") return Value::integer(static_cast<int64_t>(bigint_bit_length(*big)));
    types::BigInt absolute;
    mpz_abs(absolute.raw(), big->raw());
    return Value::integer(static_cast<int64_t>(mpz_popcount(absolute.raw())));
}

}  // namespace

std::expected<Value, RunError> call_int_method(const Value& n, VM& vm, const StrKey& key, ArgValues&& args) {
    const std::string_view name = key.as_str(vm.interns);
    if (auto r = int_method(n, vm, name, std::move(args))) return std::move(*r);
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(attribute_error_no_attribute("int", name));
}

std::expected<Value, RunError> call_bool_method(bool b, VM& vm, const StrKey& key, ArgValues&& args) {
    const std::string_view name = key.as_str(vm.interns);
    if (name != "conjugate") {
        if (auto r = int_method(Value::integer(b ? 1 : 0), vm, name, std::move(args))) return std::move(*r);
    }
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(attribute_error_no_attribute("bool", name));
}

std::string float_hex_text(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    const char* sign = std::signbit(x) ? "-" : "";
    if (x == 0) return fmt::format("{}0x0.0p+0", sign);
    int e = 0;
    double m = std::frexp(std::fabs(x), &e);
    const int shift = 1 - std::max(DBL_MIN_EXP - e, 0);
    m = std::ldexp(m, shift);
    e -= shift;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s;
    s += kDigits[static_cast<int>(m)];
    m -= static_cast<int>(m);
    s += '.';
    for (int i = 0; i < (DBL_MANT_DIG - 1) / 4; ++i) {
        m *= 16.0;
        s += kDigits[static_cast<int>(m)];
        m -= static_cast<int>(m);
    }
    return fmt::format("{}0x{}p{}{}", sign, s, e < 0 ? '-' : '+', e < 0 ? -e : e);
}

std::expected<Value, RunError> float_fromhex(VM& vm, ArgValues&& args) {
    if (args.has_keywords()) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error_no_kwargs("float.fromhex"));
    }
    if (!std::holds_alternative<args::One>(args.form)) {
        const size_t given = args.positional_count();
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error_arg_count("float.fromhex", 1, given));
    }
    HeapGuard<Value> text_value(std::get<args::One>(std::exchange(args.form, args::Empty{})).a, vm.heap);
    std::optional<std::string_view> text = str_value_text(text_value.get(), vm.heap, vm.interns);
    if (!text)
        return std::unexpected(RunError::exc(ExcType::TypeError, "bad argument type for built-in operation"));
    std::expected<double, HexFloatError> d = parse_hex_float(*text);
    if (d) return Value::floating(*d);
    if (d.error() == HexFloatError::TooLarge)
        return std::unexpected(RunError::exc(ExcType::OverflowError, "hexadecimal value too large to represent as a float"));
    return std::unexpected(RunError::exc(ExcType::ValueError, "invalid hexadecimal floating-point string"));
}

std::expected<Value, RunError> call_float_method(double x, VM& vm, const StrKey& key, ArgValues&& args) {
    Heap& heap = vm.heap;
    const std::string_view name = key.as_str(vm.interns);
    if (name == "fromhex") return float_fromhex(vm, std::move(args));
    if (name == "is_integer" || name == "hex" || name == "as_integer_ratio" || name == "conjugate") {
        if (auto r = std::move(args).check_no_args(fmt::format("float.{}", name), heap); !r) {
            return std::unexpected(std::move(r.error()));
        }
        if (name == "is_integer") return Value::boolean(std::isfinite(x) && x == std::trunc(x));
        if (name == "conjugate") return Value::floating(x);
        if (name == "hex") return str_value_from_string(float_hex_text(x), heap);
        if (std::isinf(x)) {
            return std::unexpected(RunError::exc(ExcType::OverflowError, "cannot convert Infinity to integer ratio"));
        }
        if (std::isnan(x)) return std::unexpected(RunError::exc(ExcType::ValueError, "cannot convert NaN to integer ratio"));
        // x = m * 2**e with m an integer of at most 53 bits, then reduced by the common powers of two.
        int e = 0;
        double m = std::frexp(x, &e);
        int steps = 0;
        while (m != std::floor(m) && steps < 1100) {
            m *= 2.0;
            --e;
            ++steps;
        }
        types::BigInt numerator;
        mpz_set_d(numerator.raw(), m);
        types::BigInt denominator(1);
        if (e > 0) {
            mpz_mul_2exp(numerator.raw(), numerator.raw(), static_cast<mp_bitcnt_t>(e));
        } else {
            mpz_mul_2exp(denominator.raw(), denominator.raw(), static_cast<mp_bitcnt_t>(-e));
        }
        return pair_tuple(from_bigint(std::move(numerator), heap), from_bigint(std::move(denominator), heap), heap);
    }
    drop_with_heap(std::move(args), heap);
    return std::unexpected(attribute_error_no_attribute("float", name));
}

std::expected<Value, RunError> call_complex_method(double real, double imag, VM& vm, const StrKey& key, ArgValues&& args) {
    Heap& heap = vm.heap;
    const std::string_view name = key.as_str(vm.interns);
    if (name != "conjugate") {
        drop_with_heap(std::move(args), heap);
        return std::unexpected(attribute_error_no_attribute("complex", name));
    }
    if (auto r = std::move(args).check_no_args("complex.conjugate", heap); !r) return std::unexpected(std::move(r.error()));
    return heap.allocate_value(Complex{real, -imag});
}

}  // namespace orvik
