#include "orvik/numbers/number_methods.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>

#include <fmt/format.h>

#include "orvik/args/arg_errors.h"
#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/operators/operators.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/types/str.h"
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

// The bits of `bytes` bytes, saturating.
uint64_t sat_bits(uint64_t bytes) { return bytes > UINT64_MAX / 8 ? UINT64_MAX : bytes * 8; }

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


// ---- int.to_bytes and int.from_bytes ----

// The arguments of to_bytes and from_bytes: (first, byteorder) by position or by name, `signed`
// by name only. `first_name` is "length" or "bytes".
struct BytesCallArgs {
    std::optional<Value> first, byteorder, is_signed;
};

std::expected<BytesCallArgs, RunError> bind_bytes_call(VM& vm, std::string_view method, std::string_view first_name,
                                                       ArgValues&& args) {
    Heap& heap = vm.heap;
    BytesCallArgs out;
    auto drop_all = [&] {
        for (std::optional<Value>* v : {&out.first, &out.byteorder, &out.is_signed})
            if (*v) heap.release(**v);
    };
    ArgValues::Sources sources = std::move(args).into_sources();
    const size_t given = sources.positional.size();
    if (given > 2) {
        drop_with_heap(std::move(sources.positional), heap);
        drop_with_heap(std::move(sources.keywords), heap);
        return std::unexpected(RunError::exc(
            ExcType::TypeError, fmt::format("{}() takes at most 2 positional arguments ({} given)", method, given)));
    }
    if (!sources.positional.empty()) out.first = sources.positional.take();
    if (!sources.positional.empty()) out.byteorder = sources.positional.take();
    KwargsIter keywords(std::move(sources.keywords));
    while (auto entry = keywords.next()) {
        auto [key, value] = *entry;
        const std::optional<std::string_view> name = str_value_text(key, heap, vm.interns);
        std::optional<Value>* slot = !name                    ? nullptr
                                     : *name == first_name    ? &out.first
                                     : *name == "byteorder"   ? &out.byteorder
                                     : *name == "signed"      ? &out.is_signed
                                                              : nullptr;
        std::optional<RunError> error;
        if (!slot) {
            error = RunError::exc(ExcType::TypeError, fmt::format("{}() got an unexpected keyword argument '{}'", method,
                                                                  name.value_or("")));
        } else if (*slot) {
            error = RunError::exc(ExcType::TypeError,
                                  fmt::format("argument for {}() given by name ('{}') and position ({})", method, *name,
                                              slot == &out.first ? 1 : 2));
        }
        heap.release(key);
        if (error) {
            heap.release(value);
            drop_with_heap(std::move(keywords), heap);
            drop_all();
            return std::unexpected(std::move(*error));
        }
        *slot = value;
    }
    return out;
}

// The byte order argument: true for "little"; the default is "big".
std::expected<bool, RunError> little_endian_arg(VM& vm, std::string_view method, const std::optional<Value>& v) {
    if (!v) return false;
    const std::optional<std::string_view> text = str_value_text(*v, vm.heap, vm.interns);
    if (!text)
        return std::unexpected(RunError::exc(
            ExcType::TypeError, fmt::format("{}() argument 'byteorder' must be str, not {}", method,
                                            type_name_text(*v, vm.heap, vm.interns))));
    if (*text == "little") return true;
    if (*text == "big") return false;
    return std::unexpected(RunError::exc(ExcType::ValueError, "byteorder must be either 'little' or 'big'"));
}

std::expected<bool, RunError> signed_arg(VM& vm, const std::optional<Value>& v) {
    if (!v) return false;
    return value_truth(vm, *v);
}

std::expected<Value, RunError> int_to_bytes(const Value& n, VM& vm, ArgValues&& args) {
    Heap& heap = vm.heap;
    std::expected<BytesCallArgs, RunError> bound = bind_bytes_call(vm, "to_bytes", "length", std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    HeapGuard<Value> length_value(bound->first.value_or(Value::integer(1)), heap);
    HeapGuard<Value> order_value(bound->byteorder.value_or(Value::none()), heap);
    HeapGuard<Value> signed_value(bound->is_signed.value_or(Value::none()), heap);
    std::expected<int64_t, RunError> length = py_index(
        length_value.get(), heap, vm.interns, instance_index_hook(vm), [](const types::BigInt&) -> std::expected<int64_t, RunError> {
            return std::unexpected(RunError::exc(ExcType::OverflowError, "Python int too large to convert to C ssize_t"));
        });
    if (!length) return std::unexpected(std::move(length.error()));
    if (*length < 0) return std::unexpected(RunError::exc(ExcType::ValueError, "length argument must be non-negative"));
    std::expected<bool, RunError> little = little_endian_arg(vm, "to_bytes", bound->byteorder);
    if (!little) return std::unexpected(std::move(little.error()));
    std::expected<bool, RunError> is_signed = signed_arg(vm, bound->is_signed);
    if (!is_signed) return std::unexpected(std::move(is_signed.error()));
    std::optional<types::BigInt> big = to_bigint(n, heap, vm.interns);
    if (!big) ORVIK_UNREACHABLE("to_bytes is given an int");
    if (big->is_negative() && !*is_signed)
        return std::unexpected(RunError::exc(ExcType::OverflowError, "can't convert negative int to unsigned"));
    const auto size = static_cast<uint64_t>(*length);
    if (auto e = check_large_estimate(heap, size, ResourceTracker::kLargeResultThreshold)) return std::unexpected(std::move(*e));
    // The two's complement of a negative value modulo 256^length; it must keep its sign bit.
    const uint64_t bits = bigint_bit_length(*big);
    bool fits;
    if (!*is_signed) {
        fits = bits <= sat_bits(size);
    } else if (!big->is_negative()) {
        fits = bits == 0 || (size > 0 && bits <= sat_bits(size) - 1);
    } else {
        // -2^(8 size - 1) <= n: |n| - 1 has at most 8 size - 1 bits (no byte holds -1).
        types::BigInt m;
        mpz_neg(m.raw(), big->raw());
        mpz_sub_ui(m.raw(), m.raw(), 1);
        const uint64_t m_bits = bigint_bit_length(m);
        fits = size > 0 && m_bits <= sat_bits(size) - 1;
    }
    if (!fits) return std::unexpected(RunError::exc(ExcType::OverflowError, "int too big to convert"));
    std::string out(size, '\0');
    if (size > 0) {
        types::BigInt word = *big;
        if (big->is_negative()) {
            // 256^size + n.
            types::BigInt power;
            mpz_setbit(power.raw(), size * 8);
            mpz_add(word.raw(), word.raw(), power.raw());
        }
        size_t count = 0;
        // Least significant byte first; the rest of `out` stays zero.
        mpz_export(out.data(), &count, -1, 1, 0, 0, word.raw());
        if (!*little) std::reverse(out.begin(), out.end());
    }
    return heap.allocate_value(Bytes{std::move(out), 0});
}

}  // namespace

std::expected<Value, RunError> int_from_bytes(VM& vm, ArgValues&& args) {
    Heap& heap = vm.heap;
    std::expected<BytesCallArgs, RunError> bound = bind_bytes_call(vm, "from_bytes", "bytes", std::move(args));
    if (!bound) return std::unexpected(std::move(bound.error()));
    HeapGuard<Value> order_value(bound->byteorder.value_or(Value::none()), heap);
    HeapGuard<Value> signed_value(bound->is_signed.value_or(Value::none()), heap);
    if (!bound->first) return std::unexpected(RunError::exc(ExcType::TypeError, "from_bytes() missing required argument 'bytes' (pos 1)"));
    HeapGuard<Value> source(*bound->first, heap);
    std::expected<bool, RunError> little = little_endian_arg(vm, "from_bytes", bound->byteorder);
    if (!little) return std::unexpected(std::move(little.error()));
    std::expected<bool, RunError> is_signed = signed_arg(vm, bound->is_signed);
    if (!is_signed) return std::unexpected(std::move(is_signed.error()));
    // Anything but bytes goes through bytes(), as the conversion of an iterable of ints.
    std::optional<HeapGuard<Value>> converted;
    std::optional<std::string_view> data = bytes_operand_text(vm, source.get());
    if (!data) {
        // A str, or an int (which bytes() would read as a length), is no bytes-like value.
        const Value x = source.get();
        if (str_operand_text(vm, x) || x.is_int() || x.is(ValueKind::Bool) || x.is(ValueKind::InternLongInt) ||
            (x.is_ref() && x.entry()->kind() == HeapKind::LongInt))
            return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("cannot convert '{}' object to bytes",
                                                                                  type_name_text(x, heap, vm.interns))));
        BuiltinResult made = builtin_bytes(vm, ArgValues(args::One{clone_value(source.get(), heap)}));
        if (!made) return std::unexpected(std::move(made.error()));
        converted.emplace(*made, heap);
        data = bytes_operand_text(vm, converted->get());
        if (!data) ORVIK_UNREACHABLE("bytes() makes bytes");
    }
    if (auto e = check_int_bits(heap, sat_bits(data->size()))) return std::unexpected(std::move(*e));
    types::BigInt value;
    if (!data->empty()) {
        mpz_import(value.raw(), data->size(), *little ? -1 : 1, 1, 0, 0, data->data());
        const unsigned char top = static_cast<unsigned char>(*little ? data->back() : data->front());
        if (*is_signed && (top & 0x80)) {
            types::BigInt power;
            mpz_setbit(power.raw(), data->size() * 8);
            mpz_sub(value.raw(), value.raw(), power.raw());
        }
    }
    return from_bigint(std::move(value), heap);
}

namespace {
}  // namespace

std::expected<Value, RunError> call_int_method(const Value& n, VM& vm, const StrKey& key, ArgValues&& args) {
    const std::string_view name = key.as_str(vm.interns);
    if (auto r = int_method(n, vm, name, std::move(args))) return std::move(*r);
    if (name == "to_bytes") return int_to_bytes(n, vm, std::move(args));
    if (name == "from_bytes") return int_from_bytes(vm, std::move(args));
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
