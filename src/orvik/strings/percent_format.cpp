#include "orvik/strings/percent_format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/numbers/float_ops.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/numbers/int_decimal.h"
#include "orvik/objects/items.h"
#include "orvik/objects/traits.h"
#include "orvik/operators/operators.h"
#include "orvik/strings/exact_reserve.h"
#include "orvik/strings/format.h"
#include "orvik/strings/held_values.h"
#include "orvik/strings/str_construct.h"
#include "orvik/types/list.h"
#include "orvik/types/numbers.h"
#include "orvik/types/str.h"
#include "orvik/types/str_arg.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik_types/unicode.h"

namespace orvik {

namespace {

using Result = std::expected<Value, RunError>;

constexpr size_t kFillWindow = 4096;
constexpr uint64_t kMaxWidth = 9223372036854775807ull;
constexpr int64_t kMaxPrecision = 2147483647;

// The right operand as arguments: positional values (new references) and the mapping.
struct PercentArgs {
    HeldValues<4> positional;
    std::optional<Value> mapping;

    void release(Heap& heap) {
        drop_with_heap(std::move(positional), heap);
        if (mapping) heap.release(*mapping);
        mapping.reset();
    }
};

PercentArgs prepare_percent_args(VM& vm, const Value& operand, bool bytes_mode) {
    PercentArgs args;
    Heap& heap = vm.heap;
    if (is_kind(operand, HeapKind::Tuple)) {
        for (const Value& v : operand.entry()->data<Tuple>().items()) args.positional.push(clone_value(v, heap));
    } else if (is_kind(operand, HeapKind::NamedTuple)) {
        for (const Value& v : operand.entry()->data<NamedTuple>().items) args.positional.push(clone_value(v, heap));
    } else {
        args.positional.push(clone_value(operand, heap));
    }
    const bool mapping = is_kind(operand, HeapKind::Dict) || is_kind(operand, HeapKind::List) ||
                         is_kind(operand, HeapKind::Range) ||
                         (!bytes_mode && (operand.is(ValueKind::InternBytes) || is_kind(operand, HeapKind::Bytes)));
    if (mapping) args.mapping = clone_value(operand, heap);
    return args;
}

struct Cursor {
    std::optional<Value> pending;
    size_t next = 0;
    bool mapping_used = false;
};

// The next argument (a new reference): the pending one, else the next positional one while no
// mapping key has been used.
std::expected<Value, RunError> next_percent_arg(VM& vm, PercentArgs& args, Cursor& cursor) {
    if (cursor.pending) {
        Value v = *cursor.pending;
        cursor.pending.reset();
        return v;
    }
    if (!cursor.mapping_used && cursor.next < args.positional.size())
        return clone_value(args.positional[cursor.next++], vm.heap);
    return std::unexpected(type_error("not enough arguments for format string"));
}

// A '*' argument: an int or a bool; `overflow` names the C type a larger int overflows.
std::expected<int64_t, RunError> star_arg_int(VM& vm, PercentArgs& args, Cursor& cursor, std::string_view overflow) {
    std::expected<Value, RunError> v = next_percent_arg(vm, args, cursor);
    if (!v) return std::unexpected(std::move(v.error()));
    HeapGuard<Value> held(*v, vm.heap);
    const Value& a = held.get();
    if (a.is_int()) return a.as_int();
    if (a.is(ValueKind::Bool)) return a.as_bool() ? 1 : 0;
    if (a.is(ValueKind::InternLongInt) || is_kind(a, HeapKind::LongInt))
        return std::unexpected(overflow_error(fmt::format("Python int too large to convert to C {}", overflow)));
    return std::unexpected(type_error("* wants int"));
}

struct Spec {
    bool has_precision = false;
    int64_t precision = 0;
    uint64_t width = 0;
    bool left_adjust = false;
    bool alternate = false;
    bool zero_pad = false;
    char sign = 0;  // 0, '+' or ' '
};

// The output: the first 256 bytes in place, then a buffer grown under the memory limit.
class Output {
public:
    explicit Output(ResourceTracker& tracker) : tracker_(tracker) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Room for `n` more bytes.
    std::optional<RunError> reserve_more(uint64_t n) {
        const uint64_t need = size_ + n;
        if (need <= capacity_) return std::nullopt;
        const uint64_t grown = std::max<uint64_t>(2 * capacity_, need);
        if (grown > static_cast<uint64_t>(INT64_MAX))
            return resource_error_into_exception(ResourceError{ResourceError::Memory{INT64_MAX, grown}});
        // The old buffer lives while it is copied: the whole new buffer is checked.
        if (std::optional<ResourceError> e = tracker_.check_memory(grown)) return resource_error_into_exception(*e);
        std::string bigger(static_cast<size_t>(grown), '\0');
        std::memcpy(bigger.data(), data_, size_);
        heap_.swap(bigger);
        data_ = heap_.data();
        capacity_ = grown;
        return std::nullopt;
    }
    std::optional<RunError> append(std::string_view s) {
        if (std::optional<RunError> e = reserve_more(s.size())) return e;
        put(s);
        return std::nullopt;
    }
    // Appends within the room reserved; the short pieces (signs, prefixes, digits, the text
    // between fields) as two overlapping words or halves.
    void put(std::string_view s) {
        char* w = data_ + size_;
        const size_t n = s.size();
        const char* from = s.data();
        if (n >= 8 && n <= 16) {
            uint64_t head, tail;
            std::memcpy(&head, from, 8);
            std::memcpy(&tail, from + n - 8, 8);
            std::memcpy(w, &head, 8);
            std::memcpy(w + n - 8, &tail, 8);
        } else if (n >= 4 && n < 8) {
            uint32_t head, tail;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + n - 4, 4);
            std::memcpy(w, &head, 4);
            std::memcpy(w + n - 4, &tail, 4);
        } else if (n < 4) {
            for (size_t i = 0; i < n; ++i) w[i] = from[i];
        } else {
            std::memcpy(w, from, n);
        }
        size_ += n;
    }
    // `count` copies of `c` within the room reserved, in pieces of 4096 with the time checked
    // before every 64th piece.
    std::optional<RunError> put_fill(char c, uint64_t count) {
        if (count <= kFillWindow) {
            std::memset(data_ + size_, c, count);
            size_ += count;
            return std::nullopt;
        }
        for (uint64_t piece = 0; count > 0; ++piece) {
            if ((piece & 63) == 63)
                if (std::optional<ResourceError> e = tracker_.check_time()) return resource_error_into_exception(*e);
            const uint64_t n = std::min<uint64_t>(count, kFillWindow);
            std::memset(data_ + size_, c, n);
            size_ += n;
            count -= n;
        }
        return std::nullopt;
    }

    std::string_view view() const { return {data_, size_}; }
    // The text as an owned buffer.
    std::string take() {
        if (heap_.empty()) return std::string(view());
        heap_.resize(size_);
        return std::move(heap_);
    }
    bool in_place() const { return heap_.empty(); }

private:
    static constexpr size_t kInPlace = 256;

    ResourceTracker& tracker_;
    char small_[kInPlace];
    std::string heap_;
    char* data_ = small_;  // small_ until the text outgrows it, then heap_'s buffer
    uint64_t size_ = 0;
    uint64_t capacity_ = kInPlace;
};

// A field: sign and prefix (ASCII), `zeros` '0' characters, the body and its length in
// characters, laid out in the width.
std::optional<RunError> pad_field(Output& out, const Spec& spec, std::string_view sign, std::string_view prefix,
                                  uint64_t zeros, std::string_view body, uint64_t body_chars) {
    const uint64_t total = body_chars + zeros + sign.size() + prefix.size();
    const uint64_t pad = spec.width > total ? spec.width - total : 0;
    if (std::optional<RunError> e = out.reserve_more(sign.size() + prefix.size() + pad + zeros + body.size())) return e;
    if (pad == 0 && zeros == 0) {
        // The field is its sign, prefix and body.
        if (!sign.empty()) out.put(sign);
        if (!prefix.empty()) out.put(prefix);
        out.put(body);
        return std::nullopt;
    }
    if (!spec.left_adjust && !spec.zero_pad)
        if (std::optional<RunError> e = out.put_fill(' ', pad)) return e;
    out.put(sign);
    out.put(prefix);
    if (!spec.left_adjust && spec.zero_pad)
        if (std::optional<RunError> e = out.put_fill('0', pad)) return e;
    if (std::optional<RunError> e = out.put_fill('0', zeros)) return e;
    out.put(body);
    if (spec.left_adjust) return out.put_fill(' ', pad);
    return std::nullopt;
}

// A text field (%s %r %a %c): no sign, prefix or zero padding.
std::optional<RunError> pad_text(Output& out, Spec spec, std::string_view body, uint64_t chars) {
    spec.zero_pad = false;
    return pad_field(out, spec, "", "", 0, body, chars);
}

// The first `precision` characters (or bytes) of a text.
std::string_view cut(std::string_view text, const Spec& spec, bool bytes_mode) {
    if (!spec.has_precision) return text;
    const uint64_t p = static_cast<uint64_t>(spec.precision);
    if (bytes_mode) return text.substr(0, std::min<uint64_t>(p, text.size()));
    const uint64_t chars = count_code_points(text);
    if (p >= chars) return text;
    return text.substr(0, char_to_byte_offset(text, chars, p));
}

uint64_t chars_of(std::string_view text, bool bytes_mode) { return bytes_mode ? text.size() : count_code_points(text); }

// ---- integers ----------------------------------------------------------------------------------

bool is_big(const Value& v) { return v.is(ValueKind::InternLongInt) || is_kind(v, HeapKind::LongInt); }

const types::BigInt& big_of(VM& vm, const Value& v) {
    return v.is(ValueKind::InternLongInt) ? vm.interns.get_long_int(v.long_int_id()).value : v.entry()->data<LongInt>().value;
}

// The integer of an integer directive (a new reference: an int, a bool or a big integer).
std::expected<Value, RunError> percent_int_arg(VM& vm, const Value& v, char conversion) {
    Heap& heap = vm.heap;
    if (v.is_int() || v.is(ValueKind::Bool) || is_big(v)) return clone_value(v, heap);
    const bool real = conversion == 'd' || conversion == 'i' || conversion == 'u';
    if (v.is(ValueKind::Float)) {
        if (!real)
            return std::unexpected(type_error(fmt::format("%{} format: an integer is required, not float", conversion)));
        const double d = v.as_float();
        if (std::isnan(d)) return std::unexpected(value_error("cannot convert float NaN to integer"));
        if (std::isinf(d)) return std::unexpected(overflow_error("cannot convert float infinity to integer"));
        const double t = std::trunc(d);
        if (t >= -9.2e18 && t <= 9.2e18) return Value::integer(static_cast<int64_t>(t));
        types::BigInt big;
        mpz_set_d(big.raw(), t);
        return heap.allocate_value(LongInt{std::move(big)});
    }
    if (is_kind(v, HeapKind::Instance)) {
        if (real) {
            DunderResult r = call_instance_dunder_int(vm, v, "__int__");
            if (!r) return std::unexpected(std::move(r.error()));
            if (*r) return **r;
        }
        DunderResult r = call_instance_dunder_int(vm, v, "__index__");
        if (!r) return std::unexpected(std::move(r.error()));
        if (*r) return **r;
    }
    return std::unexpected(type_error(fmt::format("%{} format: {} is required, not {}", conversion,
                                                  real ? "a real number" : "an integer",
                                                  py_type_name(v, heap, vm.interns))));
}

std::optional<RunError> percent_int(VM& vm, Output& out, const Value& arg, char conversion, const Spec& spec) {
    std::expected<Value, RunError> n = percent_int_arg(vm, arg, conversion);
    if (!n) return std::move(n.error());
    HeapGuard<Value> held(*n, vm.heap);
    if (spec.has_precision && spec.precision > 2147483644) return overflow_error("precision too large");
    const int radix = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
    bool negative = false;
    char small[24];
    std::string big_digits;
    std::string_view digits;
    const Value& v = held.get();
    if (v.is_int() || v.is(ValueKind::Bool)) {
        const int64_t i = v.is_int() ? v.as_int() : (v.as_bool() ? 1 : 0);
        negative = i < 0;
        const uint64_t mag = negative ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i);
        const std::to_chars_result r = std::to_chars(small, small + sizeof small, mag, radix);
        if (conversion == 'X')
            for (char* c = small; c < r.ptr; ++c)
                if (*c >= 'a') *c = static_cast<char>(*c - ('a' - 'A'));  // the hex letters
        digits = std::string_view(small, static_cast<size_t>(r.ptr - small));
    } else {
        const types::BigInt& big = big_of(vm, v);
        negative = mpz_sgn(big.raw()) < 0;
        if (radix == 10) {
            std::expected<std::string, SimpleException> text = long_int_to_decimal_str(big);
            if (!text) return RunError::exc(std::move(text.error()));
            big_digits = negative ? text->substr(1) : *text;
        } else {
            std::string s(mpz_sizeinbase(big.raw(), radix) + 2, '\0');
            mpz_get_str(s.data(), radix, big.raw());
            s.resize(std::char_traits<char>::length(s.c_str()));
            big_digits = negative ? s.substr(1) : s;
        }
        if (conversion == 'X')
            for (char& c : big_digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        digits = big_digits;
    }
    const uint64_t zeros = spec.has_precision && static_cast<uint64_t>(spec.precision) > digits.size()
                               ? static_cast<uint64_t>(spec.precision) - digits.size()
                               : 0;
    std::string_view prefix;
    if (spec.alternate) prefix = conversion == 'x' ? "0x" : conversion == 'X' ? "0X" : conversion == 'o' ? "0o" : "";
    std::string_view sign = negative ? "-" : spec.sign == '+' ? "+" : spec.sign == ' ' ? " " : "";
    return pad_field(out, spec, sign, prefix, zeros, digits, digits.size());
}

// ---- floats ------------------------------------------------------------------------------------

std::expected<double, RunError> percent_float_arg(VM& vm, const Value& v, bool bytes_mode) {
    Heap& heap = vm.heap;
    auto from_int = [&](const Value& i) -> std::expected<double, RunError> {
        if (i.is_int()) return static_cast<double>(i.as_int());
        if (i.is(ValueKind::Bool)) return i.as_bool() ? 1.0 : 0.0;
        std::optional<double> d = bigint_to_f64(big_of(vm, i));
        if (!d) {
            if (bytes_mode) return std::unexpected(type_error("float argument required, not int"));
            return std::unexpected(overflow_error("int too large to convert to float"));
        }
        return *d;
    };
    if (v.is(ValueKind::Float)) return v.as_float();
    if (v.is_int() || v.is(ValueKind::Bool) || is_big(v)) return from_int(v);
    if (is_kind(v, HeapKind::Instance)) {
        DunderResult r = call_instance_dunder(vm, v, "__float__", ArgValues());
        if (!r) return std::unexpected(std::move(r.error()));
        if (*r) {
            HeapGuard<Value> held(**r, heap);
            if (held.get().is(ValueKind::Float)) return held.get().as_float();
            return std::unexpected(type_error(fmt::format("{}.__float__ returned non-float (type {})",
                                                          py_type_name(v, heap, vm.interns),
                                                          py_type_name(held.get(), heap, vm.interns))));
        }
        DunderResult i = call_instance_dunder_int(vm, v, "__index__");
        if (!i) return std::unexpected(std::move(i.error()));
        if (*i) {
            HeapGuard<Value> held(**i, heap);
            return from_int(held.get());
        }
    } else {
        std::expected<std::optional<double>, RunError> d = py_float_operand(v, heap, vm.interns, instance_index_hook(vm));
        if (!d) return std::unexpected(std::move(d.error()));
        if (*d) return **d;
    }
    const std::string name = py_type_name(v, heap, vm.interns);
    if (bytes_mode) return std::unexpected(type_error(fmt::format("float argument required, not {}", name)));
    return std::unexpected(type_error(fmt::format("must be real number, not {}", name)));
}

std::optional<RunError> percent_float(VM& vm, Output& out, const Value& arg, char letter, const Spec& spec,
                                      bool bytes_mode) {
    std::expected<double, RunError> d = percent_float_arg(vm, arg, bytes_mode);
    if (!d) return std::move(d.error());
    const int64_t precision = spec.has_precision ? spec.precision : 6;
    if (precision > 2147482623) return value_error("precision too big");
    if (std::isfinite(*d) && precision > static_cast<int64_t>(ResourceTracker::kLargeResultThreshold))
        if (std::optional<ResourceError> e = vm.heap.tracker().check_large_result(static_cast<uint64_t>(precision)))
            return resource_error_into_exception(*e);
    std::string text = format_float_printf(*d, letter, static_cast<uint64_t>(precision), spec.alternate);
    std::string_view sign = spec.sign == '+' ? "+" : spec.sign == ' ' ? " " : "";
    std::string_view body = text;
    if (!body.empty() && body[0] == '-') {
        sign = "-";
        body.remove_prefix(1);
    }
    return pad_field(out, spec, sign, "", 0, body, body.size());
}

// ---- characters --------------------------------------------------------------------------------

std::expected<std::string, RunError> percent_char_str(VM& vm, const Value& v) {
    Heap& heap = vm.heap;
    if (std::optional<std::string_view> t = str_value_text(v, heap, vm.interns)) {
        const uint64_t n = count_code_points(*t);
        if (n != 1)
            return std::unexpected(
                type_error(fmt::format("%c requires an int or a unicode character, not a string of length {}", n)));
        return std::string(*t);
    }
    std::optional<int64_t> code;
    bool out_of_range = false;
    if (v.is_int()) code = v.as_int();
    else if (v.is(ValueKind::Bool)) code = v.as_bool() ? 1 : 0;
    else if (is_big(v)) out_of_range = true;
    else if (is_kind(v, HeapKind::Instance)) {
        DunderResult r = call_instance_dunder_int(vm, v, "__index__");
        if (!r) return std::unexpected(std::move(r.error()));
        if (*r) {
            HeapGuard<Value> held(**r, heap);
            if (held.get().is_int()) code = held.get().as_int();
            else if (held.get().is(ValueKind::Bool)) code = held.get().as_bool() ? 1 : 0;
            else out_of_range = true;
        }
    }
    if (!code && !out_of_range)
        return std::unexpected(type_error(fmt::format("%c requires an int or a unicode character, not {}",
                                                      py_type_name(v, heap, vm.interns))));
    if (out_of_range || *code < 0 || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF))
        return std::unexpected(overflow_error("%c arg not in range(0x110000)"));
    char buf[4];
    return std::string(buf, types::encode_utf8(static_cast<char32_t>(*code), buf));
}

std::expected<std::string, RunError> percent_char_byte(VM& vm, const Value& v) {
    Heap& heap = vm.heap;
    if (std::optional<std::string_view> b = bytes_operand_text(vm, v)) {
        if (b->size() != 1)
            return std::unexpected(type_error(fmt::format(
                "%c requires an integer in range(256) or a single byte, not a bytes object of length {}", b->size())));
        return std::string(*b);
    }
    std::optional<int64_t> code;
    bool out_of_range = false;
    if (v.is_int()) code = v.as_int();
    else if (v.is(ValueKind::Bool)) code = v.as_bool() ? 1 : 0;
    else if (is_big(v)) out_of_range = true;
    else if (is_kind(v, HeapKind::Instance)) {
        DunderResult r = call_instance_dunder_int(vm, v, "__index__");
        if (!r) return std::unexpected(std::move(r.error()));
        if (*r) {
            HeapGuard<Value> held(**r, heap);
            if (held.get().is_int()) code = held.get().as_int();
            else if (held.get().is(ValueKind::Bool)) code = held.get().as_bool() ? 1 : 0;
            else out_of_range = true;
        }
    }
    if (!code && !out_of_range)
        return std::unexpected(type_error(fmt::format("%c requires an integer in range(256) or a single byte, not {}",
                                                      py_type_name(v, heap, vm.interns))));
    if (out_of_range || *code < 0 || *code > 255) return std::unexpected(overflow_error("%c arg not in range(256)"));
    return std::string(1, static_cast<char>(*code));
}

// ---- the run -----------------------------------------------------------------------------------

RunError unsupported_char(std::string_view format, size_t at, bool bytes_mode) {
    const unsigned char b = static_cast<unsigned char>(format[at]);
    if (bytes_mode) {
        if (b >= 0x80) return overflow_error("character argument not in range(0x110000)");
        return value_error(fmt::format("unsupported format character '{}' (0x{:x}) at index {}", static_cast<char>(b), b, at));
    }
    size_t pos = at;
    const char32_t c = types::decode_utf8_valid(format, pos);
    const std::string shown = c >= 31 && c <= 126 ? std::string(1, static_cast<char>(c)) : std::string("?");
    return value_error(fmt::format("unsupported format character '{}' (0x{:x}) at index {}", shown,
                                   static_cast<uint32_t>(c), count_code_points(format.substr(0, at))));
}

// Formats into `out`. The format is read in place: its str or bytes value is held by the caller
// and never changes, so the limits a copy of it would be checked against are checked instead.
std::optional<RunError> percent_format(VM& vm, std::string_view format, const Value& operand, bool bytes_mode,
                                       Output& out) {
    Heap& heap = vm.heap;
    ResourceTracker& tracker = heap.tracker();
    if (std::optional<RunError> e = check_text_copy_limits(format, tracker)) return e;
    PercentArgs args = prepare_percent_args(vm, operand, bytes_mode);
    Cursor cursor;
    auto finish = [&](std::optional<RunError> error) -> std::optional<RunError> {
        if (cursor.pending) heap.release(*cursor.pending);
        args.release(heap);
        return error;
    };
    const size_t n = format.size();
    size_t p = 0;
    uint64_t pass = 0;
    while (p < n) {
        if ((++pass & 63) == 0)
            if (std::optional<ResourceError> e = tracker.check_time()) return finish(resource_error_into_exception(*e));
        // The next '%', searched in windows of 4096 bytes.
        size_t at = std::string_view::npos;
        for (size_t w = p, window = 0; w < n; w += kFillWindow, ++window) {
            if ((window & 63) == 63)
                if (std::optional<ResourceError> e = tracker.check_time()) return finish(resource_error_into_exception(*e));
            const size_t len = std::min(kFillWindow, n - w);
            if (const void* hit = std::memchr(format.data() + w, '%', len)) {
                at = static_cast<size_t>(static_cast<const char*>(hit) - format.data());
                break;
            }
        }
        if (std::optional<RunError> e = out.append(std::string_view(format).substr(p, (at == std::string_view::npos ? n : at) - p)))
            return finish(std::move(e));
        if (at == std::string_view::npos) break;
        size_t i = at + 1;
        if (i >= n) return finish(value_error("incomplete format"));
        if (format[i] == '%') {
            if (std::optional<RunError> e = out.append("%")) return finish(std::move(e));
            p = i + 1;
            continue;
        }
        // Mapping key.
        if (format[i] == '(') {
            size_t depth = 0;
            size_t j = i + 1;
            for (; j < n; ++j) {
                if (format[j] == '(') ++depth;
                else if (format[j] == ')') {
                    if (depth == 0) break;
                    --depth;
                }
            }
            if (j >= n) return finish(value_error("incomplete format key"));
            const std::string_view key_text = std::string_view(format).substr(i + 1, j - i - 1);
            Value key = bytes_mode ? heap.allocate_value(Bytes{std::string(key_text), 0}) : str_value_from_slice(key_text, heap);
            Value slot = cursor.pending.value_or(Value::absent());
            std::expected<void, RunError> found = percent_mapping_item(vm, key, args.mapping, slot);
            cursor.pending.reset();
            if (!slot.is_absent()) cursor.pending = slot;
            if (!found) return finish(std::move(found.error()));
            cursor.mapping_used = true;
            i = j + 1;
        }
        Spec spec;
        auto incomplete = [&] { return finish(value_error("incomplete format")); };
        for (; i < n; ++i) {
            const char c = format[i];
            if (c == '-') spec.left_adjust = true;
            else if (c == '+') spec.sign = '+';
            else if (c == ' ') {
                if (spec.sign == 0) spec.sign = ' ';
            } else if (c == '#') spec.alternate = true;
            else if (c == '0') spec.zero_pad = true;
            else break;
        }
        if (i >= n) return incomplete();
        if (format[i] == '*') {
            std::expected<int64_t, RunError> w = star_arg_int(vm, args, cursor, "ssize_t");
            if (!w) return finish(std::move(w.error()));
            if (*w < 0) {
                spec.left_adjust = true;
                spec.width = 0 - static_cast<uint64_t>(*w);
            } else {
                spec.width = static_cast<uint64_t>(*w);
            }
            ++i;
        } else {
            while (i < n && format[i] >= '0' && format[i] <= '9') {
                const uint64_t d = static_cast<uint64_t>(format[i] - '0');
                if (spec.width > (kMaxWidth - d) / 10) return finish(value_error("width too big"));
                spec.width = spec.width * 10 + d;
                ++i;
            }
        }
        if (i >= n) return incomplete();
        if (format[i] == '.') {
            spec.has_precision = true;
            ++i;
            if (i >= n) return incomplete();
            if (format[i] == '*') {
                std::expected<int64_t, RunError> pr = star_arg_int(vm, args, cursor, "int");
                if (!pr) return finish(std::move(pr.error()));
                if (*pr > INT32_MAX || *pr < INT32_MIN) return finish(overflow_error("Python int too large to convert to C int"));
                spec.precision = std::max<int64_t>(*pr, 0);
                ++i;
            } else {
                while (i < n && format[i] >= '0' && format[i] <= '9') {
                    const int64_t d = format[i] - '0';
                    if (spec.precision > (kMaxPrecision - d) / 10) return finish(value_error("precision too big"));
                    spec.precision = spec.precision * 10 + d;
                    ++i;
                }
            }
        }
        if (i >= n) return incomplete();
        if (format[i] == 'h' || format[i] == 'l' || format[i] == 'L') ++i;
        if (i >= n) return incomplete();
        const char conversion = format[i];
        p = i + 1;
        std::expected<Value, RunError> fetched = next_percent_arg(vm, args, cursor);
        if (!fetched) return finish(std::move(fetched.error()));
        HeapGuard<Value> arg(*fetched, heap);
        std::optional<RunError> error;
        switch (conversion) {
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'x':
            case 'X': error = percent_int(vm, out, arg.get(), conversion, spec); break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G': error = percent_float(vm, out, arg.get(), conversion, spec, bytes_mode); break;
            case 's':
            case 'r':
            case 'a':
            case 'b': {
                if (conversion == 'b' && !bytes_mode) {
                    error = unsupported_char(format, i, bytes_mode);
                    break;
                }
                std::string text;
                std::optional<std::string_view> own;
                if (!bytes_mode && conversion == 's') own = str_value_text(arg.get(), heap, vm.interns);
                if (own) {
                    // A str is its own text.
                } else if (bytes_mode && (conversion == 's' || conversion == 'b')) {
                    std::optional<std::string_view> b = bytes_operand_text(vm, arg.get());
                    if (!b) {
                        error = type_error(fmt::format(
                            "%b requires a bytes-like object, or an object that implements __bytes__, not '{}'",
                            py_type_name(arg.get(), heap, vm.interns)));
                        break;
                    }
                    text = std::string(*b);
                } else {
                    const ConversionKind kind = conversion == 's'   ? ConversionKind::Str
                                                : conversion == 'r' && !bytes_mode ? ConversionKind::Repr
                                                                                   : ConversionKind::Ascii;
                    std::expected<std::string, RunError> t = apply_conversion(vm, arg.get(), kind);
                    if (!t) {
                        error = std::move(t.error());
                        break;
                    }
                    text = std::move(*t);
                }
                const std::string_view body = cut(own ? *own : std::string_view(text), spec, bytes_mode);
                const uint64_t chars = spec.width > 0 || spec.has_precision ? chars_of(body, bytes_mode) : 0;
                error = pad_text(out, spec, body, chars);
                break;
            }
            case 'c': {
                std::expected<std::string, RunError> c = bytes_mode ? percent_char_byte(vm, arg.get()) : percent_char_str(vm, arg.get());
                if (!c) {
                    error = std::move(c.error());
                    break;
                }
                error = pad_text(out, spec, *c, 1);
                break;
            }
            default: error = unsupported_char(format, i, bytes_mode); break;
        }
        if (error) return finish(std::move(error));
    }
    if (!args.mapping && cursor.next < args.positional.size())
        return finish(type_error(fmt::format("not all arguments converted during {} formatting", bytes_mode ? "bytes" : "string")));
    return finish(std::nullopt);
}

}  // namespace

namespace {

// The formats of one directive written at once: the directive's place, none unless the format
// holds one '%' only and is short.
std::optional<size_t> single_directive(std::string_view format) {
    if (format.size() > 64) return std::nullopt;
    const size_t at = format.find('%');
    if (at == std::string_view::npos || format.find('%', at + 1) != std::string_view::npos) return std::nullopt;
    return at;
}

// The text before the directive at `at`, `body`, and the text after the directive's `length`
// bytes, as a new str.
Value spliced(std::string_view format, size_t at, size_t length, std::string_view body, Heap& heap) {
    char text[64 + 256];
    const std::string_view tail = format.substr(at + length);
    // (Empty pieces are skipped: an empty view may have no address.)
    if (at > 0) std::memcpy(text, format.data(), at);
    if (!body.empty()) std::memcpy(text + at, body.data(), body.size());
    if (!tail.empty()) std::memcpy(text + at + body.size(), tail.data(), tail.size());
    return str_value_from_slice(std::string_view(text, at + body.size() + tail.size()), heap);
}

// One `%d` (or `%i`) without flags, width or precision applied to an int.
std::optional<Value> percent_single_int(std::string_view format, size_t at, const Value& operand, Heap& heap) {
    if (!operand.is_int() || at + 1 >= format.size() || (format[at + 1] != 'd' && format[at + 1] != 'i'))
        return std::nullopt;
    char digits[24];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, operand.as_int());
    return spliced(format, at, 2, std::string_view(digits, static_cast<size_t>(r.ptr - digits)), heap);
}

// One float directive without flags or width (`%e`, `%.3f`, `%g`, at most 40 decimals) applied
// to a float below 10^20 (longer fixed forms go the general way).
std::optional<Value> percent_single_float(std::string_view format, size_t at, const Value& operand, Heap& heap) {
    if (!operand.is_float() || !(std::fabs(operand.as_float()) < 1e20)) return std::nullopt;
    size_t i = at + 1;
    uint64_t precision = 6;
    if (i < format.size() && format[i] == '.') {
        precision = 0;
        size_t digits = 0;
        for (++i; i < format.size() && format[i] >= '0' && format[i] <= '9' && digits < 3; ++i, ++digits)
            precision = precision * 10 + static_cast<uint64_t>(format[i] - '0');
        if (precision > 40) return std::nullopt;
    }
    if (i >= format.size()) return std::nullopt;
    const char letter = format[i];
    if (letter != 'e' && letter != 'E' && letter != 'f' && letter != 'F' && letter != 'g' && letter != 'G')
        return std::nullopt;
    const std::string body = format_float_printf(operand.as_float(), letter, precision, false);
    return spliced(format, at, i + 1 - at, body, heap);
}

// One `%s` without flags, width or precision applied to a str of up to 256 bytes.
std::optional<Value> percent_single_str(VM& vm, std::string_view format, size_t at, const Value& operand) {
    if (at + 1 >= format.size() || format[at + 1] != 's' ||
        !(operand.is_inline_string() || operand.is(ValueKind::InternString) || is_kind(operand, HeapKind::Str)))
        return std::nullopt;
    const std::optional<std::string_view> body = str_value_text(operand, vm.heap, vm.interns);
    if (!body || body->size() > 256) return std::nullopt;
    return spliced(format, at, 2, *body, vm.heap);
}

// The commonest formats, one directive without flags or width applied to an int, a float or a
// str, written at once; none for anything else.
std::optional<Value> percent_single(VM& vm, std::string_view format, const Value& operand) {
    const std::optional<size_t> at = single_directive(format);
    if (!at) return std::nullopt;
    if (std::optional<Value> v = percent_single_int(format, *at, operand, vm.heap)) return v;
    if (std::optional<Value> v = percent_single_float(format, *at, operand, vm.heap)) return v;
    return percent_single_str(vm, format, *at, operand);
}

}  // namespace

std::expected<Value, RunError> percent_format_str(VM& vm, std::string_view format, const Value& operand) {
    if (std::optional<Value> quick = percent_single(vm, format, operand)) return *quick;
    Output out(vm.heap.tracker());
    if (std::optional<RunError> e = percent_format(vm, format, operand, false, out)) return std::unexpected(std::move(*e));
    if (out.in_place()) return str_value_from_slice(out.view(), vm.heap);
    return str_value_from_string(out.take(), vm.heap);
}

std::expected<Value, RunError> percent_format_bytes(VM& vm, std::string_view format, const Value& operand) {
    Output out(vm.heap.tracker());
    if (std::optional<RunError> e = percent_format(vm, format, operand, true, out)) return std::unexpected(std::move(*e));
    return vm.heap.allocate_value(Bytes{out.take(), 0});
}

}  // namespace orvik
