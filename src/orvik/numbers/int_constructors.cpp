#include "orvik/numbers/int_constructors.h"

#include <bit>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap_data.h"
#include "orvik/modules/decimal/decimal_py.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/numbers/int_ops.h"
#include "orvik/operators/operators.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"
#include "orvik_types/format.h"

namespace orvik {

namespace {

constexpr uint64_t kMaxDecimalDigits = 4300;

bool ascii_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// The whitespace trimmed from the text of a bytes object: the ASCII spaces but the vertical tab.
bool bytes_space(unsigned char c) { return c != '\v' && ascii_space(c); }

// The length of the UTF-8 sequence that starts at `i`, and its code point.
char32_t decode_at(std::string_view s, size_t i, size_t& len) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80 || i + 1 >= s.size()) {
        len = 1;
        return b;
    }
    const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    if (i + n > s.size()) {
        len = 1;
        return b;
    }
    char32_t c = b & (0x3F >> (n - 1));
    for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    len = n;
    return c;
}

bool unicode_space(char32_t c) {
    if (c < 0x80) return ascii_space(static_cast<unsigned char>(c));
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view s, bool unicode) {
    if (!unicode) {
        while (!s.empty() && bytes_space(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
        while (!s.empty() && bytes_space(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
        return s;
    }
    while (!s.empty()) {
        size_t len;
        if (!unicode_space(decode_at(s, 0, len))) break;
        s.remove_prefix(len);
    }
    while (!s.empty()) {
        // The start of the last code point.
        size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4) --start;
        size_t len;
        const char32_t c = decode_at(s, start, len);
        if (start + len != s.size() || !unicode_space(c)) break;
        s.remove_suffix(len);
    }
    return s;
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

bool is_power_of_two(uint32_t base) { return (base & (base - 1)) == 0; }

RunError invalid_int_literal(uint32_t base, std::string shown) {
    return RunError::exc(ExcType::ValueError, fmt::format("invalid literal for int() with base {}: {}", base, shown));
}

std::string repr_of_str(std::string_view text) {
    std::string out;
    types::StringSink sink(out);
    (void)types::repr_str(text, sink);
    return out;
}

std::string repr_of_bytes(std::string_view bytes) {
    std::string out;
    types::StringSink sink(out);
    (void)types::repr_bytes(bytes, sink);
    return out;
}

// int(x) with one argument.
std::expected<Value, RunError> int_of_value(VM& vm, Value x) {
    switch (x.kind()) {
        case ValueKind::Int: return x;
        case ValueKind::Bool: return Value::integer(x.as_bool() ? 1 : 0);
        case ValueKind::Float: return int_from_float(x.as_float(), vm.heap);
        case ValueKind::InternLongInt: return x;
        default: break;
    }
    if (x.is_ref()) {
        HeapEntry* e = x.entry();
        if (e->kind() == HeapKind::LongInt) {
            ++e->refcount;
            return x;
        }
        if (e->kind() == HeapKind::Decimal) return decimal_to_int(vm, e->data<Decimal>(), decimal::Rounding::Down);
        if (e->kind() == HeapKind::Instance) {
            for (std::string_view name : {"__int__", "__index__"}) {
                DunderResult r = call_instance_dunder_int(vm, x, name);
                if (!r) return std::unexpected(std::move(r.error()));
                if (r->has_value()) return **r;
            }
        }
    }
    if (auto text = str_operand_text(vm, x)) return parse_int_str(*text, 10, vm.heap);
    if (auto bytes = bytes_operand_text(vm, x)) return parse_int_bytes(*bytes, 10, vm.heap);
    return std::unexpected(RunError::exc(
        ExcType::TypeError, fmt::format("int() argument must be a string, a bytes-like object or a real number, not '{}'",
                                        value_type_name(vm, x))));
}

}  // namespace

std::expected<std::optional<Value>, RunError> parse_int_digits(std::string_view text, uint32_t base, bool unicode,
                                                              Heap& heap) {
    std::string_view s = trim(text, unicode);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    bool prefixed = false;
    if (s.size() >= 2 && s[0] == '0') {
        const char p = static_cast<char>(s[1] | 0x20);
        const uint32_t named = p == 'b' ? 2 : p == 'o' ? 8 : p == 'x' ? 16 : 0;
        if (named != 0 && (base == 0 || base == named)) {
            base = named;
            prefixed = true;
            s.remove_prefix(2);
        }
    }
    bool zeros_only = false;
    if (base == 0) {
        base = 10;
        // Without a prefix, a leading zero allows zeros only ("010" is no literal in base 0).
        zeros_only = !s.empty() && s.front() == '0';
    }
    std::string digits;
    digits.reserve(s.size());
    bool after_digit = prefixed;  // an underscore may follow a prefix
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '_') {
            if (!after_digit || i + 1 >= s.size() || s[i + 1] == '_') return std::optional<Value>();
            after_digit = false;
            continue;
        }
        if (digit_value(c) >= static_cast<int>(base)) return std::optional<Value>();
        if (zeros_only && c != '0') return std::optional<Value>();
        digits.push_back(c);
        after_digit = true;
    }
    if (digits.empty()) return std::optional<Value>();
    // Most texts fit 64 bits: no big integer for them.
    uint64_t magnitude = 0;
    bool fits = true;
    for (char c : digits) {
        const auto d = static_cast<uint64_t>(digit_value(c));
        if (__builtin_mul_overflow(magnitude, static_cast<uint64_t>(base), &magnitude) ||
            __builtin_add_overflow(magnitude, d, &magnitude)) {
            fits = false;
            break;
        }
    }
    if (fits && magnitude <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return std::optional<Value>(Value::integer(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude)));
    if (fits && negative && magnitude == uint64_t{1} << 63)
        return std::optional<Value>(Value::integer(std::numeric_limits<int64_t>::min()));
    if (!is_power_of_two(base) && digits.size() > kMaxDecimalDigits)
        return std::unexpected(value_error_int_digits(digits.size()));
    const uint64_t bits_per_digit = is_power_of_two(base) ? static_cast<uint64_t>(std::countr_zero(base)) : 6;
    if (auto e = check_int_bits(heap, digits.size() * bits_per_digit)) return std::unexpected(std::move(*e));
    types::BigInt value;
    mpz_set_str(value.raw(), digits.c_str(), static_cast<int>(base));
    if (negative) mpz_neg(value.raw(), value.raw());
    return std::optional<Value>(from_bigint(std::move(value), heap));
}

std::expected<Value, RunError> parse_int_str(std::string_view text, uint32_t base, Heap& heap) {
    auto r = parse_int_digits(text, base, true, heap);
    if (!r) return std::unexpected(std::move(r.error()));
    if (!r->has_value()) return std::unexpected(invalid_int_literal(base, repr_of_str(text)));
    return **r;
}

std::expected<Value, RunError> parse_int_bytes(std::string_view bytes, uint32_t base, Heap& heap) {
    auto r = parse_int_digits(bytes, base, false, heap);
    if (!r) return std::unexpected(std::move(r.error()));
    if (!r->has_value()) return std::unexpected(invalid_int_literal(base, repr_of_bytes(bytes)));
    return **r;
}

std::expected<Value, RunError> int_from_float(double x, Heap& heap) {
    if (std::isnan(x)) return std::unexpected(RunError::exc(ExcType::ValueError, "cannot convert float NaN to integer"));
    if (std::isinf(x))
        return std::unexpected(RunError::exc(ExcType::OverflowError, "cannot convert float infinity to integer"));
    const double t = std::trunc(x);
    if (t >= -9223372036854775808.0 && t < 9223372036854775808.0) return Value::integer(static_cast<int64_t>(t));
    types::BigInt value;
    mpz_set_d(value.raw(), t);
    return from_bigint(std::move(value), heap);
}

std::optional<double> parse_float_text(std::string_view text) {
    std::string_view s = trim(text, true);
    std::string cleaned;
    if (s.find('_') != std::string_view::npos) {
        // An underscore only between two digits.
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '_') {
                const bool between = i > 0 && i + 1 < s.size() && s[i - 1] >= '0' && s[i - 1] <= '9' && s[i + 1] >= '0' &&
                                     s[i + 1] <= '9';
                if (!between) return std::nullopt;
                continue;
            }
            cleaned.push_back(s[i]);
        }
        s = cleaned;
    }
    std::string lower(s);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity")
        return std::numeric_limits<double>::infinity();
    if (lower == "-inf" || lower == "-infinity") return -std::numeric_limits<double>::infinity();
    if (lower == "nan" || lower == "+nan") return std::numeric_limits<double>::quiet_NaN();
    if (lower == "-nan") return -std::numeric_limits<double>::quiet_NaN();
    // sign? (digits [. digits?] | . digits) ([eE] sign? digits)?
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const size_t body = i;
    const auto digits_from = [&](size_t& k) {
        const size_t from = k;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
        return k - from;
    };
    size_t mantissa = digits_from(i);
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissa += digits_from(i);
    }
    if (mantissa == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits_from(i) == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    // from_chars takes no sign and rounds correctly; an exponent too large saturates below.
    std::string_view number = s.substr(body);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Overflow or underflow: the decimal order of the leading nonzero digit tells which.
        const size_t e = number.find_first_of("eE");
        const std::string_view mantissa_text = number.substr(0, e);
        const size_t point = std::min(mantissa_text.find('.'), mantissa_text.size());
        const size_t lead = mantissa_text.find_first_of("123456789");
        int64_t order = 0;
        if (lead != std::string_view::npos)
            order = lead < point ? static_cast<int64_t>(point - lead) - 1 : -static_cast<int64_t>(lead - point);
        int64_t exponent = 0;
        if (e != std::string_view::npos) {
            size_t k = e + 1;
            const bool negative_exponent = k < number.size() && number[k] == '-';
            if (k < number.size() && (number[k] == '+' || number[k] == '-')) ++k;
            for (; k < number.size(); ++k) exponent = std::min<int64_t>(exponent * 10 + (number[k] - '0'), 1'000'000'000);
            if (negative_exponent) exponent = -exponent;
        }
        value = order + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != number.data() + number.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::expected<Value, RunError> builtin_int(VM& vm, ArgValues&& args) {
    static const NativeSignature kSignature = NativeSignature::make(
        "int", ArgErrorStyle::Builtin, {NativeParam::positional_only("x", false), NativeParam::positional("base", false)});
    std::expected<NativeArgValues, RunError> bound = bind_native_values(kSignature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    const std::optional<Value> x = (*bound)[0], base = (*bound)[1];
    const auto release = [&] {
        if (x) vm.heap.release(*x);
        if (base) vm.heap.release(*base);
    };
    if (!x && !base) return Value::integer(0);
    if (!x) {
        release();
        return std::unexpected(RunError::exc(ExcType::TypeError, "int() missing string argument"));
    }
    if (!base) {
        auto r = int_of_value(vm, *x);
        release();
        return r;
    }
    auto b = py_index_saturating(*base, vm.heap, vm.interns, instance_index_hook(vm));
    if (!b) {
        release();
        return std::unexpected(std::move(b.error()));
    }
    if (*b != 0 && (*b < 2 || *b > 36)) {
        release();
        return std::unexpected(RunError::exc(ExcType::ValueError, "int() base must be >= 2 and <= 36, or 0"));
    }
    std::expected<Value, RunError> r = std::unexpected(RunError::exc(ExcType::TypeError, "int() can't convert non-string with explicit base"));
    if (auto text = str_operand_text(vm, *x)) r = parse_int_str(*text, static_cast<uint32_t>(*b), vm.heap);
    else if (auto bytes = bytes_operand_text(vm, *x)) r = parse_int_bytes(*bytes, static_cast<uint32_t>(*b), vm.heap);
    release();
    return r;
}

std::expected<Value, RunError> builtin_bool(VM& vm, ArgValues&& args) {
    const size_t given = args.positional_count();
    const bool keywords = args.has_keywords();
    if (given > 1 || keywords) {
        drop_with_heap(std::move(args), vm.heap);
        // Keywords: the count of positional arguments, as the general form reports it.
        return std::unexpected(type_error_at_most_args("bool", 1, given));
    }
    auto positional = std::move(args).positional_only("bool", vm.heap);
    if (!positional) return std::unexpected(std::move(positional.error()));
    if (positional->empty()) return Value::boolean(false);
    const Value x = positional->take();
    auto t = value_truth(vm, x);
    vm.heap.release(x);
    if (!t) return std::unexpected(std::move(t.error()));
    return Value::boolean(*t);
}

std::expected<Value, RunError> int_value_from_usize(uint64_t count) {
    if (count > static_cast<uint64_t>(INT64_MAX)) return std::unexpected(overflow_error_ssize_t());
    return Value::integer(static_cast<int64_t>(count));
}

}  // namespace orvik
