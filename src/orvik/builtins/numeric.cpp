// The numeric and text builtins: pow, round, hash, id, bin, hex, oct, chr, ord and format.
#include <bit>
#include <cmath>
#include <cstdlib>
#include <optional>

#include <fmt/format.h>
#include <gmp.h>

#include "orvik/args/bind_native.h"
#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/loop_services_core.h"
#include "orvik/bytecode/vm/operand_errors.h"
#include "orvik/containers/hashing.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/decimal/decimal_py.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/numbers/int_constructors.h"
#include "orvik/numbers/int_ops.h"
#include "orvik/operators/operators.h"
#include "orvik/runtime/identity.h"
#include "orvik/types/class.h"
#include "orvik/types/str_value.h"
#include "orvik/value/value_view.h"

namespace orvik {

namespace {

bool is_int_like(Value v) {
    return v.is_int() || v.is(ValueKind::Bool) || v.is(ValueKind::InternLongInt) ||
           (v.is_ref() && v.entry()->kind() == HeapKind::LongInt);
}

// 10 ** k as a big integer.
types::BigInt power_of_ten(uint64_t k) {
    types::BigInt p;
    mpz_ui_pow_ui(p.raw(), 10, k);
    return p;
}

// Rounds num / den to the nearest integer, a tie to the even one (den > 0, num >= 0).
void divide_half_even(types::BigInt& q, const types::BigInt& num, const types::BigInt& den) {
    types::BigInt r;
    mpz_tdiv_qr(q.raw(), r.raw(), num.raw(), den.raw());
    mpz_mul_2exp(r.raw(), r.raw(), 1);
    const int c = mpz_cmp(r.raw(), den.raw());
    if (c > 0 || (c == 0 && mpz_odd_p(q.raw()))) mpz_add_ui(q.raw(), q.raw(), 1);
}

// round(n, ndigits) of an integer for ndigits < 0: the nearest multiple of 10 ** -ndigits.
Value round_int_negative(const types::BigInt& n, int64_t ndigits, Heap& heap) {
    const uint64_t k = ndigits == INT64_MIN ? uint64_t{1} << 63 : static_cast<uint64_t>(-ndigits);
    // |n| has at most bits * log10(2) + 1 digits; a larger k rounds everything to 0.
    if (k > bigint_bit_length(n) / 3 + 2) return Value::integer(0);
    const types::BigInt p = power_of_ten(k);
    types::BigInt magnitude;
    mpz_abs(magnitude.raw(), n.raw());
    types::BigInt q;
    divide_half_even(q, magnitude, p);
    mpz_mul(q.raw(), q.raw(), p.raw());
    if (n.is_negative()) mpz_neg(q.raw(), q.raw());
    return from_bigint(std::move(q), heap);
}

using u128 = unsigned __int128;

// num / den rounded to the nearest integer, a tie to the even one (den > 0).
u128 divide_half_even_u128(u128 num, u128 den) {
    u128 q = num / den;
    const u128 r = num % den;
    const u128 twice = r << 1;  // r < den <= 2^127 when it matters: see the callers' bounds
    if (twice > den || (twice == den && (q & 1))) ++q;
    return q;
}

u128 gcd_u128(u128 a, u128 b) {
    while (b != 0) {
        const u128 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

bool fits_53_bits(u128 v) { return v < (u128{1} << 53); }

// The path of round(x, ndigits) without allocation: |x| = t * 2^e exactly, with 10^|ndigits| and
// every product in 128 bits; none when a step would not fit (the big-integer path then answers).
std::optional<double> round_float_digits_u128(double x, int64_t ndigits) {
    if (ndigits > 38 || ndigits < -38) return std::nullopt;
    const uint64_t bits = std::bit_cast<uint64_t>(x) & 0x7FFFFFFFFFFFFFFFULL;
    const int biased = static_cast<int>(bits >> 52);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    const uint64_t t = biased == 0 ? fraction << 1 : fraction | (uint64_t{1} << 52);
    const int e = (biased == 0 ? 1 : biased) - 1075 + (biased == 0 ? -1 : 0);
    if (e > 127 || e < -127) return std::nullopt;
    u128 pow10 = 1;
    for (int64_t i = 0; i < (ndigits < 0 ? -ndigits : ndigits); ++i) pow10 *= 10;
    u128 num = t;
    if (e > 0) {
        if (e >= 75) return std::nullopt;  // t < 2^53: t * 2^e fits below 2^128
        num <<= e;
    }
    u128 den = e < 0 ? u128{1} << -e : u128{1};
    if (ndigits >= 0) {
        if (__builtin_mul_overflow(num, pow10, &num)) return std::nullopt;
    } else {
        if (__builtin_mul_overflow(den, pow10, &den)) return std::nullopt;
    }
    if (den >> 127) return std::nullopt;
    const u128 q = divide_half_even_u128(num, den);
    double magnitude = 0.0;
    if (ndigits >= 0) {
        const u128 g = q == 0 ? pow10 : gcd_u128(q, pow10);
        const u128 a = q / g, b = pow10 / g;
        if (!fits_53_bits(a) || !fits_53_bits(b)) return std::nullopt;
        magnitude = static_cast<double>(static_cast<uint64_t>(a)) / static_cast<double>(static_cast<uint64_t>(b));
    } else {
        u128 product;
        if (__builtin_mul_overflow(q, pow10, &product)) return std::nullopt;
        magnitude = static_cast<double>(product);  // correctly rounded, ties to even
    }
    return std::copysign(magnitude, x);
}

// round(x, ndigits) of a finite non-zero float: from its exact binary value, correctly rounded.
std::expected<double, RunError> round_float_digits(double x, int64_t ndigits) {
    if (!std::isfinite(x) || x == 0.0 || ndigits >= 324) return x;
    if (ndigits < -308) return std::copysign(0.0, x);
    if (std::optional<double> fast = round_float_digits_u128(x, ndigits)) return *fast;
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(x), &exponent);
    const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    types::BigInt num, den;
    mpz_set_ui(num.raw(), mantissa);
    mpz_set_ui(den.raw(), 1);
    if (exponent > 0) {
        mpz_mul_2exp(num.raw(), num.raw(), static_cast<mp_bitcnt_t>(exponent));
    } else {
        mpz_mul_2exp(den.raw(), den.raw(), static_cast<mp_bitcnt_t>(-exponent));
    }
    if (ndigits >= 0) {
        mpz_mul(num.raw(), num.raw(), power_of_ten(static_cast<uint64_t>(ndigits)).raw());
    } else {
        mpz_mul(den.raw(), den.raw(), power_of_ten(static_cast<uint64_t>(-ndigits)).raw());
    }
    types::BigInt q;
    divide_half_even(q, num, den);
    const std::string text = fmt::format("{}{}e{}", x < 0 ? "-" : "", q.to_decimal(), -ndigits);
    const double y = std::strtod(text.c_str(), nullptr);
    if (std::isinf(y)) return std::unexpected(RunError::exc(ExcType::OverflowError, "rounded value too large to represent"));
    return y;
}

BuiltinResult round_value(VM& vm, Value number, std::optional<Value> ndigits) {
    Heap& heap = vm.heap;
    if (ndigits && ndigits->is_none()) ndigits.reset();
    if (number.is_ref() && number.entry()->kind() == HeapKind::Instance) {
        ArgValues args = ndigits ? ArgValues::one(clone_value(*ndigits, heap)) : ArgValues{};
        DunderResult r = call_instance_dunder(vm, number, "__round__", std::move(args));
        if (!r) return error_of(r);
        if (!*r) return std::unexpected(round_missing_method_error(vm, number));
        return **r;
    }
    if (is_decimal_value(number)) return decimal_round(vm, number, ndigits);
    if (is_int_like(number)) {
        const Value as_int = number.is(ValueKind::Bool) ? Value::integer(number.as_bool() ? 1 : 0) : number;
        if (ndigits) {
            std::expected<int64_t, RunError> nd = py_index_saturating(*ndigits, heap, vm.interns, instance_index_hook(vm));
            if (!nd) return error_of(nd);
            if (*nd < 0) return round_int_negative(*to_bigint(as_int, heap, vm.interns), *nd, heap);
        }
        return clone_value(as_int, heap);
    }
    if (number.is_float()) {
        const double x = number.as_float();
        if (!ndigits) {
            if (std::isnan(x)) return std::unexpected(RunError::exc(ExcType::ValueError, "cannot convert float NaN to integer"));
            if (std::isinf(x))
                return std::unexpected(RunError::exc(ExcType::OverflowError, "cannot convert float infinity to integer"));
            return int_from_float(std::nearbyint(x), heap);
        }
        std::expected<int64_t, RunError> nd = py_index_saturating(*ndigits, heap, vm.interns, instance_index_hook(vm));
        if (!nd) return error_of(nd);
        std::expected<double, RunError> y = round_float_digits(x, *nd);
        if (!y) return error_of(y);
        return Value::floating(*y);
    }
    return std::unexpected(round_missing_method_error(vm, number));
}

// The text of an integer in base 2, 8 or 16 with its prefix.
BuiltinResult radix_text(VM& vm, Value x, int base) {
    Heap& heap = vm.heap;
    std::expected<Value, RunError> index = py_index_value(x, heap, vm.interns, instance_index_hook(vm));
    if (!index) return error_of(index);
    HeapGuard<Value> held(*index, heap);
    const std::string_view prefix = base == 2 ? "0b" : base == 8 ? "0o" : "0x";
    std::string text;
    const Value v = held.get();
    if (v.is_int() || v.is(ValueKind::Bool)) {
        const int64_t n = v.is_int() ? v.as_int() : (v.as_bool() ? 1 : 0);
        const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
        const std::string digits = base == 2 ? fmt::format("{:b}", magnitude)
                                   : base == 8 ? fmt::format("{:o}", magnitude)
                                               : fmt::format("{:x}", magnitude);
        text = fmt::format("{}{}{}", n < 0 ? "-" : "", prefix, digits);
    } else {
        std::optional<types::BigInt> big = to_bigint(v, heap, vm.interns);
        if (!big) ORVIK_UNREACHABLE("py_index returned an integer");
        types::BigInt magnitude;
        mpz_abs(magnitude.raw(), big->raw());
        std::string digits(mpz_sizeinbase(magnitude.raw(), base) + 2, '\0');
        mpz_get_str(digits.data(), base, magnitude.raw());
        digits.resize(std::char_traits<char>::length(digits.c_str()));
        text = fmt::format("{}{}{}", big->is_negative() ? "-" : "", prefix, digits);
    }
    return str_value_from_slice(text, heap);
}

}  // namespace

BuiltinResult builtin_pow(VM& vm, ArgValues&& args) {
    Heap& heap = vm.heap;
    if (auto* two = std::get_if<args::Two>(&args.form)) {
        const Value base = two->a, exp = two->b;
        args.form = args::Empty{};
        OperatorResult r = py_pow(vm, base, exp, std::nullopt);
        heap.release(base);
        heap.release(exp);
        return r;
    }
    // pow(base, exp, modulus=None), every parameter also by keyword.
    static constexpr std::string_view kNames[3] = {"base", "exp", "modulus"};
    ArgValues::Sources sources = std::move(args).into_sources();
    HeapGuard<PositionalArgs> positional(std::move(sources.positional), heap);
    std::vector<std::pair<Value, Value>> pairs;
    KwargsIter keywords(std::move(sources.keywords));
    while (auto kw = keywords.next()) pairs.push_back(*kw);
    HeapGuard<std::vector<std::pair<Value, Value>>> keyword_pairs(std::move(pairs), heap);
    const size_t given = positional->size() + keyword_pairs->size();
    if (given > 3) return std::unexpected(type_error_takes_at_most("pow", 3, given, false));
    std::optional<Value> slots[3];
    for (size_t i = 0; i < positional->size(); ++i) slots[i] = positional->remaining()[i];
    for (const auto& [key, value] : keyword_pairs.get()) {
        const std::optional<std::string_view> text = str_value_text(key, heap, vm.interns);
        size_t i = 0;
        while (i < 3 && (!text || *text != kNames[i])) ++i;
        if (i == 3)
            return std::unexpected(RunError::exc(
                ExcType::TypeError, fmt::format("'{}' is an invalid keyword argument for pow()", text.value_or(""))));
        if (slots[i]) return std::unexpected(type_error_given_by_name_and_position("pow", kNames[i], i + 1));
        slots[i] = value;
    }
    for (size_t i = 0; i < 2; ++i)
        if (!slots[i]) return std::unexpected(type_error_missing_arg_pos("pow", kNames[i], i + 1));
    return py_pow(vm, *slots[0], *slots[1], slots[2]);
}

BuiltinResult builtin_round(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature =
        NativeSignature::make("round", ArgErrorStyle::NamedDeferred, {P::positional("number", true), P::positional("ndigits", false)});
    Heap& heap = vm.heap;
    if (auto* one = std::get_if<args::One>(&args.form)) {
        HeapGuard<Value> number(one->a, heap);
        args.form = args::Empty{};
        return round_value(vm, number.get(), std::nullopt);
    }
    if (auto* two = std::get_if<args::Two>(&args.form)) {
        HeapGuard<Value> number(two->a, heap);
        HeapGuard<Value> ndigits(two->b, heap);
        args.form = args::Empty{};
        return round_value(vm, number.get(), ndigits.get());
    }
    HeapGuard<ArgSlots> slots(ArgSlots(signature), heap);
    if (auto bound = bind_native_args(signature, slots.get(), std::move(args), vm); !bound) return error_of(bound);
    if (!slots->has(0)) return std::unexpected(missing_argument_error(signature, 0));
    if (auto e = slots->take_error()) return std::unexpected(std::move(*e));
    HeapGuard<Value> number(*slots->take(0), heap);
    std::optional<Value> nd = slots->take(1);
    HeapGuard<Value> ndigits(nd.value_or(Value::none()), heap);
    return round_value(vm, number.get(), nd ? std::optional<Value>(ndigits.get()) : std::nullopt);
}

BuiltinResult builtin_hash(VM& vm, Value x) {
    HashOutcome h = hash_of(x, vm);
    if (!h) return error_of(h);
    if (!*h) return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("unhashable type: '{}'", value_type_name(vm, x))));
    return Value::integer(static_cast<int64_t>(~**h));
}

BuiltinResult builtin_id(VM& vm, Value x) {
    const unsigned __int128 key = IdentityPayload::from_value(x).key();
    if (key <= static_cast<unsigned __int128>(INT64_MAX)) return Value::integer(static_cast<int64_t>(key));
    uint8_t bytes[16];
    for (size_t i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(key >> (8 * i));
    return from_bigint(types::BigInt::from_le_bytes(false, bytes), vm.heap);
}

BuiltinResult builtin_bin(VM& vm, Value x) { return radix_text(vm, x, 2); }
BuiltinResult builtin_oct(VM& vm, Value x) { return radix_text(vm, x, 8); }
BuiltinResult builtin_hex(VM& vm, Value x) { return radix_text(vm, x, 16); }

BuiltinResult builtin_chr(VM& vm, Value x) {
    std::expected<int64_t, RunError> n = py_index_saturating(x, vm.heap, vm.interns, instance_index_hook(vm));
    if (!n) return error_of(n);
    const int64_t c = *n;
    if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return std::unexpected(RunError::exc(ExcType::ValueError, "chr() arg not in range(0x110000)"));
    if (c < 128) return Value::intern_string(vm.interns.intern_static(static_cast<uint16_t>(c)));
    std::string text;
    const auto u = static_cast<uint32_t>(c);
    if (u < 0x800) {
        text = {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))};
    } else if (u < 0x10000) {
        text = {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                static_cast<char>(0x80 | (u & 0x3F))};
    } else {
        text = {static_cast<char>(0xF0 | (u >> 18)), static_cast<char>(0x80 | ((u >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((u >> 6) & 0x3F)), static_cast<char>(0x80 | (u & 0x3F))};
    }
    return Value::inline_string(text);
}

BuiltinResult builtin_ord(VM& vm, Value c) {
    const std::optional<std::string_view> text = str_value_text(c, vm.heap, vm.interns);
    if (!text)
        return std::unexpected(RunError::exc(
            ExcType::TypeError, fmt::format("ord() expected string of length 1, but {} found", value_type_name(vm, c))));
    size_t chars = 0;
    for (const char b : *text) chars += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
    if (chars != 1)
        return std::unexpected(RunError::exc(
            ExcType::TypeError, fmt::format("ord() expected a character, but string of length {} found", chars)));
    const auto* p = reinterpret_cast<const unsigned char*>(text->data());
    uint32_t cp = p[0];
    if (cp >= 0xF0) {
        cp = ((cp & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    } else if (cp >= 0xE0) {
        cp = ((cp & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    } else if (cp >= 0xC0) {
        cp = ((cp & 0x1F) << 6) | (p[1] & 0x3F);
    }
    return Value::integer(cp);
}

BuiltinResult builtin_format(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature = NativeSignature::make(
        "format", ArgErrorStyle::PositionalExpected, {P::positional_only("value", true), P::positional_only("format_spec", false)});
    Heap& heap = vm.heap;
    HeapGuard<ArgSlots> slots(ArgSlots(signature), heap);
    if (auto bound = bind_native_args(signature, slots.get(), std::move(args), vm); !bound) return error_of(bound);
    if (!slots->has(0)) return std::unexpected(missing_argument_error(signature, 0));
    HeapGuard<Value> value(*slots->take(0), heap);
    std::optional<Value> spec_value = slots->take(1);
    HeapGuard<Value> spec(spec_value.value_or(Value::none()), heap);
    std::optional<std::string> spec_text;
    if (spec_value) {
        const std::optional<std::string_view> text = str_value_text(spec.get(), heap, vm.interns);
        if (!text)
            return std::unexpected(RunError::exc(
                ExcType::TypeError, fmt::format("format() argument 2 must be str, not {}", value_type_name(vm, spec.get()))));
        spec_text = std::string(*text);
    }
    std::expected<std::string, RunError> text = format_field_text(vm, value.get(), spec_text);
    if (!text) return error_of(text);
    return str_value_from_slice(*text, heap);
}

bool value_is_callable(VM& vm, Value v) {
    switch (v.kind()) {
        case ValueKind::Builtin:
        case ValueKind::ModuleFunction:
        case ValueKind::DefFunction:
            return true;
        case ValueKind::Ref:
            break;
        default:
            return false;
    }
    switch (v.entry()->kind()) {
        case HeapKind::Function:
        case HeapKind::Closure:
        case HeapKind::Class:
        case HeapKind::NamedTupleClass:
        case HeapKind::BoundMethod:
        case HeapKind::DataclassMethod:
        case HeapKind::ExtFunction:
        case HeapKind::Partial:
        case HeapKind::GenericAlias:
        case HeapKind::LruCache:
            return true;
        case HeapKind::Instance: {
            std::optional<Value> call = class_attr(vm, v.entry()->data<Instance>().class_id, "__call__");
            if (!call) return false;
            vm.release(*call);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace orvik
