// F-strings (conversions, static and dynamic format specs, joining the parts) and asserts.
#include <fmt/format.h>

#include <cmath>
#include <cstdio>

#include "orvik/containers/iteration.h"
#include "orvik/bytecode/vm/exceptions.h"
#include "orvik/bytecode/vm/loop_services_core.h"
#include "orvik/bytecode/vm/stopgap_protocols.h"
#include "orvik/fstring/format_spec.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/resource.h"
#include "orvik/types/str_value.h"
#include "orvik_platform/panic.h"
#include "orvik_types/format.h"
#include "orvik_types/unicode.h"

namespace orvik {

namespace {

LoopStep fail(VM& vm, RunError error) {
    vm.loop_error.emplace(std::move(error));
    return LoopStep::Error;
}

RunError value_error(std::string message) { return RunError::exc(ExcType::ValueError, std::move(message)); }

// The record a static format spec packs (the layout `pack_format_spec` writes).
ParsedFormatSpec unpack_format_spec(uint64_t word) {
    ParsedFormatSpec spec;
    spec.fill = static_cast<char32_t>(word & 0xFF);
    if (const uint64_t align = (word >> 8) & 7; align >= 1 && align <= 4) {
        spec.align = static_cast<Align>(align - 1);
    } else if (spec.fill == 0) {
        spec.fill = U' ';
    }
    if (const uint64_t sign = (word >> 11) & 3; sign != 0) spec.sign = static_cast<Sign>(sign - 1);
    spec.zero_pad = (word >> 13) & 1;
    spec.width = (word >> 14) & 0xFFFFF;
    if (const uint64_t precision = (word >> 34) & 0x1FFFFF; precision != 0) spec.precision = precision - 1;
    if (const uint64_t type = (word >> 55) & 31; type >= 1 && type <= 15) {
        spec.presentation = static_cast<PresentationType>(type - 1);
    }
    if (const uint64_t grouping = (word >> 60) & 3; grouping == 1 || grouping == 2) {
        spec.grouping = static_cast<Grouping>(grouping - 1);
    }
    spec.alternate = (word >> 62) & 1;
    if (!spec.align && spec.fill != U' ') spec.fill = U' ';
    return spec;
}

char type_char(PresentationType t) { return "bcdeEfFgGnosxX%"[static_cast<size_t>(t)]; }

std::string utf8_of(char32_t c) {
    char bytes[4];
    return std::string(bytes, types::encode_utf8(c, bytes));
}

size_t char_count(std::string_view text) {
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// Pads `prefix` + `body` to the spec's width; '=' puts the padding between them.
std::string pad(const ParsedFormatSpec& spec, std::string_view prefix, std::string_view body, Align default_align) {
    const size_t length = char_count(prefix) + char_count(body);
    const Align align = spec.align.value_or(default_align);
    if (spec.width <= length) return std::string(prefix) + std::string(body);
    const size_t missing = spec.width - length;
    const std::string fill = utf8_of(spec.fill);
    auto repeat = [&](size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out += fill;
        return out;
    };
    switch (align) {
        case Align::Left:
            return std::string(prefix) + std::string(body) + repeat(missing);
        case Align::Right:
            return repeat(missing) + std::string(prefix) + std::string(body);
        case Align::Center:
            return repeat(missing / 2) + std::string(prefix) + std::string(body) + repeat(missing - missing / 2);
        case Align::AfterSign:
            return std::string(prefix) + repeat(missing) + std::string(body);
    }
    return {};
}

// The zero flag means fill '0' with '=' alignment, unless an alignment was given.
ParsedFormatSpec numeric_spec(ParsedFormatSpec spec) {
    if (spec.zero_pad && !spec.align) {
        spec.fill = U'0';
        spec.align = Align::AfterSign;
    }
    return spec;
}

std::string sign_text(const ParsedFormatSpec& spec, bool negative) {
    if (negative) return "-";
    if (spec.sign == Sign::Plus) return "+";
    if (spec.sign == Sign::Space) return " ";
    return "";
}

// Inserts the separator every `every` digits from the right of `digits`.
std::string group_digits(std::string_view digits, char separator, size_t every) {
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i != 0 && (n - i) % every == 0) out += separator;
        out += digits[i];
    }
    return out;
}

std::expected<std::string, RunError> format_str(std::string_view text, const ParsedFormatSpec& spec) {
    if (spec.presentation && *spec.presentation != PresentationType::s) {
        return std::unexpected(value_error(
            fmt::format("Unknown format code '{}' for object of type 'str'", type_char(*spec.presentation))));
    }
    if (spec.sign) return std::unexpected(value_error("Sign not allowed in string format specifier"));
    if (spec.alternate) return std::unexpected(value_error("Alternate form (#) not allowed in string format specifier"));
    if (spec.align == Align::AfterSign) {
        return std::unexpected(value_error("'=' alignment not allowed in string format specifier"));
    }
    std::string_view body = text;
    if (spec.precision && *spec.precision < char_count(text)) {
        size_t chars = 0, i = 0;
        for (; i < text.size(); ++i) {
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == *spec.precision) break;
        }
        body = text.substr(0, i);
    }
    ParsedFormatSpec s = spec;
    if (s.zero_pad && !s.align) s.fill = U'0';
    return pad(s, "", body, Align::Left);
}

std::expected<std::string, RunError> format_float(double x, const ParsedFormatSpec& given, std::string_view type_name);

std::expected<std::string, RunError> format_int(int64_t n, const ParsedFormatSpec& given, std::string_view type_name) {
    const ParsedFormatSpec spec = numeric_spec(given);
    const PresentationType t = spec.presentation.value_or(PresentationType::d);
    switch (t) {
        case PresentationType::e:
        case PresentationType::E:
        case PresentationType::f:
        case PresentationType::F:
        case PresentationType::g:
        case PresentationType::G:
        case PresentationType::Percent:
            return format_float(static_cast<double>(n), given, type_name);
        case PresentationType::s:
            return std::unexpected(
                value_error(fmt::format("Unknown format code 's' for object of type '{}'", type_name)));
        default:
            break;
    }
    if (spec.precision) return std::unexpected(value_error("Precision not allowed in integer format specifier"));
    const bool negative = n < 0;
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    std::string digits;
    std::string prefix;
    switch (t) {
        case PresentationType::b:
            digits = fmt::format("{:b}", magnitude);
            if (spec.alternate) prefix = "0b";
            break;
        case PresentationType::o:
            digits = fmt::format("{:o}", magnitude);
            if (spec.alternate) prefix = "0o";
            break;
        case PresentationType::x:
            digits = fmt::format("{:x}", magnitude);
            if (spec.alternate) prefix = "0x";
            break;
        case PresentationType::X:
            digits = fmt::format("{:X}", magnitude);
            if (spec.alternate) prefix = "0X";
            break;
        case PresentationType::c:
            if (spec.sign) return std::unexpected(value_error("Sign not allowed with integer format specifier 'c'"));
            if (n < 0 || n > 0x10FFFF) {
                return std::unexpected(RunError::exc(ExcType::OverflowError, "%c arg not in range(0x110000)"));
            }
            return pad(spec, "", utf8_of(static_cast<char32_t>(n)), Align::Left);
        default:
            digits = fmt::format("{}", magnitude);
            break;
    }
    if (spec.grouping) {
        const bool decimal = t == PresentationType::d || t == PresentationType::n;
        if (spec.grouping == Grouping::Comma && !decimal) {
            return std::unexpected(value_error(fmt::format("Cannot specify ',' with '{}'.", type_char(t))));
        }
        digits = group_digits(digits, spec.grouping == Grouping::Comma ? ',' : '_', decimal ? 3 : 4);
    }
    return pad(spec, sign_text(spec, negative) + prefix, digits, Align::Right);
}

std::expected<std::string, RunError> format_float(double x, const ParsedFormatSpec& given, std::string_view type_name) {
    const ParsedFormatSpec spec = numeric_spec(given);
    const bool negative = std::signbit(x);
    const double a = std::fabs(x);
    std::string body;
    if (!spec.presentation) {
        if (!spec.precision) {
            body = types::float_repr_string(a);
        } else {
            // Like 'g', with at least one digit after the point in fixed notation.
            const int p = static_cast<int>(std::max<uint64_t>(*spec.precision, 1));
            body = fmt::format("{:.{}g}", a, p);
            if (std::isfinite(a) && body.find_first_of(".e") == std::string::npos) body += ".0";
        }
    } else {
        const PresentationType t = *spec.presentation;
        const int p = static_cast<int>(spec.precision.value_or(6));
        std::string format;
        switch (t) {
            case PresentationType::e:
            case PresentationType::E:
            case PresentationType::f:
            case PresentationType::F:
            case PresentationType::g:
            case PresentationType::G:
                format = fmt::format("%{}.{}{}", spec.alternate ? "#" : "", p, type_char(t));
                break;
            case PresentationType::Percent:
                format = fmt::format("%{}.{}f", spec.alternate ? "#" : "", p);
                break;
            case PresentationType::n:
                format = fmt::format("%.{}g", p);
                break;
            default:
                return std::unexpected(value_error(
                    fmt::format("Unknown format code '{}' for object of type '{}'", type_char(t), type_name)));
        }
        const double shown = t == PresentationType::Percent ? a * 100 : a;
        const int size = std::snprintf(nullptr, 0, format.c_str(), shown);
        body.resize(static_cast<size_t>(size) + 1);
        std::snprintf(body.data(), body.size(), format.c_str(), shown);
        body.resize(static_cast<size_t>(size));
        if (t == PresentationType::Percent) body += '%';
    }
    if (spec.grouping && std::isfinite(a)) {
        const size_t end = body.find_first_not_of("0123456789");
        const std::string whole = body.substr(0, end);
        body = group_digits(whole, spec.grouping == Grouping::Comma ? ',' : '_', 3) +
               (end == std::string::npos ? "" : body.substr(end));
    }
    return pad(spec, sign_text(spec, negative), body, Align::Right);
}

std::expected<std::string, RunError> apply_conversion(VM& vm, Value value, uint8_t conversion);

// The text of a value under a parsed spec, after its conversion.
std::expected<std::string, RunError> format_with_spec(VM& vm, Value value, uint8_t conversion,
                                                      const ParsedFormatSpec& spec) {
    if (conversion != 0 || stopgap::str_text(vm, value)) {
        auto text = apply_conversion(vm, value, conversion);
        if (!text) return text;
        return format_str(*text, spec);
    }
    const std::string type_name = value_type_name(vm, value);
    if (value.is(ValueKind::Bool)) {
        if (spec == ParsedFormatSpec{}) return std::string(value.as_bool() ? "True" : "False");
        return format_int(value.as_bool() ? 1 : 0, spec, type_name);
    }
    if (value.is_int()) return format_int(value.as_int(), spec, type_name);
    if (value.is_float()) return format_float(value.as_float(), spec, type_name);
    if (spec == ParsedFormatSpec{}) return stopgap::str(vm, value);
    return std::unexpected(RunError::internal(
        fmt::format("formatting a {} value with a format spec is not available in this build yet", type_name)));
}

// `!a`: the repr with every character beyond ASCII escaped.
std::expected<std::string, RunError> ascii_of(VM& vm, Value value) {
    auto r = stopgap::repr(vm, value);
    if (!r) return r;
    const std::string_view text = *r;
    if (auto e = vm.heap.tracker().check_memory(text.size())) {
        return std::unexpected(resource_error_into_exception(std::move(*e)));
    }
    std::string out;
    out.reserve(text.size());
    size_t i = 0, chars = 0;
    while (i < text.size()) {
        if (++chars % 64 == 0) {
            if (auto e = vm.heap.tracker().check_time()) {
                return std::unexpected(resource_error_into_exception(std::move(*e)));
            }
        }
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += text[i++];
            continue;
        }
        const char32_t c = types::decode_utf8_valid(text, i);
        if (c < 0x100) {
            out += fmt::format("\\x{:02x}", static_cast<uint32_t>(c));
        } else if (c < 0x10000) {
            out += fmt::format("\\u{:04x}", static_cast<uint32_t>(c));
        } else {
            out += fmt::format("\\U{:08x}", static_cast<uint32_t>(c));
        }
    }
    return out;
}

std::expected<std::string, RunError> apply_conversion(VM& vm, Value value, uint8_t conversion) {
    if (conversion == 2) return stopgap::repr(vm, value);
    if (conversion == 3) return ascii_of(vm, value);
    if (auto text = stopgap::str_text(vm, value)) return std::string(*text);
    return stopgap::str(vm, value);
}

RunError spec_error(const FormatSpecError& e, std::string_view spec, std::string_view type_name) {
    switch (e.kind) {
        case FormatSpecError::Kind::UnknownCode:
            return value_error(fmt::format("Unknown format code '{}' for object of type '{}'", utf8_of(e.code), type_name));
        case FormatSpecError::Kind::Message:
            return value_error(e.message);
        case FormatSpecError::Kind::Overflow:
            return value_error("Too many decimal digits in format string");
        case FormatSpecError::Kind::MissingPrecision:
            return value_error("Format specifier missing precision");
        case FormatSpecError::Kind::Invalid:
            break;
    }
    return value_error(fmt::format("Invalid format specifier '{}' for object of type '{}'", spec, type_name));
}

bool is_temporal(Value v) {
    if (!v.is_ref()) return false;
    const HeapKind k = v.entry()->kind();
    return k == HeapKind::Date || k == HeapKind::DateTime || k == HeapKind::Time;
}

// The formatting of one replacement field with a spec text (or none).
std::expected<std::string, RunError> format_value(VM& vm, Value value, uint8_t conversion,
                                                  std::optional<std::string_view> spec_text) {
    if (conversion != 0) {
        auto text = apply_conversion(vm, value, conversion);
        if (!text || !spec_text) return text;
        auto parsed = parse_format_spec(*spec_text);
        if (!parsed) return std::unexpected(spec_error(parsed.error(), *spec_text, "str"));
        return format_str(*text, *parsed);
    }
    if (!spec_text) return apply_conversion(vm, value, 0);
    if (is_temporal(value)) {
        // The spec of a date, datetime or time is its strftime-style format.
        return std::unexpected(RunError::internal(fmt::format(
            "formatting a {} value with a format spec is not available in this build yet", value_type_name(vm, value))));
    }
    const std::string type_name = value_type_name(vm, value);
    auto parsed = parse_format_spec(*spec_text);
    if (!parsed) return std::unexpected(spec_error(parsed.error(), *spec_text, type_name));
    return format_with_spec(vm, value, 0, *parsed);
}

}  // namespace

std::expected<std::string, RunError> format_field_text(VM& vm, Value value, std::optional<std::string_view> spec) {
    return format_value(vm, value, 0, spec);
}

LoopStep format_value_op(VM& vm, uint8_t flags) {
    const uint8_t conversion = flags & 3;
    std::optional<Value> spec;
    if (flags & 4) spec = vm.pop();
    HeapGuard<Value> value(vm.pop(), vm.heap);
    std::expected<std::string, RunError> text;
    if (!spec) {
        text = format_value(vm, value.get(), conversion, std::nullopt);
    } else if (!(flags & 8)) {
        HeapGuard<Value> spec_value(*spec, vm.heap);
        std::optional<std::string_view> spec_text = stopgap::str_text(vm, *spec);
        if (!spec_text) platform::panic("format spec is a string");
        const std::string copy(*spec_text);
        text = format_value(vm, value.get(), conversion, copy);
    } else {
        if (!spec->is_int()) {
            ORVIK_UNREACHABLE("FORMAT_VALUE_STATIC_SPEC flag without Value::Int on stack");
        }
        const ParsedFormatSpec decoded = unpack_format_spec(static_cast<uint64_t>(spec->as_int()));
        if (conversion == 0 && is_temporal(value.get())) {
            // A date, datetime or time value is formatted from the spec's canonical text, as
            // format() formats it (the packed form round-trips to that text).
            text = format_value(vm, value.get(), 0, format_spec_text(decoded));
        } else {
            text = format_with_spec(vm, value.get(), conversion, decoded);
        }
    }
    if (!text) return fail(vm, std::move(text.error()));
    vm.push(str_value_from_slice(*text, vm.heap));
    return LoopStep::Continue;
}

LoopStep build_fstring(VM& vm, uint16_t n) {
    if (n == 0) {
        vm.push(Value::intern_string(kEmptyStringId));
        return LoopStep::Continue;
    }
    if (vm.stack.size() < n) platform::panic("stack underflow");
    const size_t base = vm.stack.size() - n;
    uint64_t total = 0;
    for (size_t i = base; i < vm.stack.size(); ++i) {
        std::optional<std::string_view> part = stopgap::str_text(vm, vm.stack.data()[i]);
        if (!part) platform::panic("f-string parts are strings");
        total += part->size();
    }
    const ResourceTracker& tracker = vm.heap.tracker();
    if (tracker.limits.max_memory) {
        if (auto e = tracker.check_memory(total)) {
            vm.truncate_stack(base);
            return fail(vm, resource_error_into_exception(std::move(*e)));
        }
    }
    std::string joined;
    joined.reserve(total);
    for (size_t i = base; i < vm.stack.size(); ++i) joined += *stopgap::str_text(vm, vm.stack.data()[i]);
    vm.truncate_stack(base);
    vm.push(str_value_from_slice(joined, vm.heap));
    return LoopStep::Continue;
}

// ---- asserts ----------------------------------------------------------------------------------------

namespace {

constexpr std::string_view kCompareTexts[] = {"==", "!=", "<", "<=", ">", ">=", "is", "is not", "in", "not in"};

// The representation of a value for an assertion message, shortened past 80 characters.
std::expected<std::string, RunError> annotation_repr(VM& vm, Value v) {
    auto r = stopgap::repr(vm, v);
    if (!r) return r;
    if (char_count(*r) > 80) {
        size_t chars = 0, i = 0;
        for (; i < r->size(); ++i) {
            if (((*r)[i] & 0xC0) != 0x80 && chars++ == 77) break;
        }
        r->resize(i);
        *r += "...";
    }
    return r;
}

std::expected<bool, RunError> ordering(VM& vm, Value a, Value b, uint8_t op) {
    auto num = [](Value v) -> std::optional<double> {
        if (v.is_int()) return static_cast<double>(v.as_int());
        if (v.is(ValueKind::Bool)) return v.as_bool() ? 1.0 : 0.0;
        if (v.is_float()) return v.as_float();
        return std::nullopt;
    };
    int c;
    if (a.is_int() && b.is_int()) {
        c = a.as_int() < b.as_int() ? -1 : a.as_int() > b.as_int();
    } else if (auto x = num(a), y = num(b); x && y) {
        if (std::isnan(*x) || std::isnan(*y)) return false;
        c = *x < *y ? -1 : *x > *y;
    } else if (auto s = stopgap::str_text(vm, a), t = stopgap::str_text(vm, b); s && t) {
        c = s->compare(*t) < 0 ? -1 : s->compare(*t) > 0;
    } else {
        return std::unexpected(RunError::exc(
            ExcType::TypeError, fmt::format("'{}' not supported between instances of '{}' and '{}'",
                                            kCompareTexts[op], value_type_name(vm, a), value_type_name(vm, b))));
    }
    switch (op) {
        case 2: return c < 0;
        case 3: return c <= 0;
        case 4: return c > 0;
        default: return c >= 0;
    }
}

std::expected<bool, RunError> contains(VM& vm, Value container, Value item) {
    if (auto text = stopgap::str_text(vm, container)) {
        auto needle = stopgap::str_text(vm, item);
        if (!needle) {
            return std::unexpected(RunError::exc(
                ExcType::TypeError, fmt::format("'in <string>' requires string as left operand, not {}", value_type_name(vm, item))));
        }
        return text->find(*needle) != std::string_view::npos;
    }
    if (container.is_ref() && container.entry()->kind() == HeapKind::Dict) {
        auto found = stopgap::dict_get(vm, container.entry()->data<Dict>(), item);
        if (!found) return std::unexpected(std::move(found.error()));
        return found->has_value();
    }
    auto items = collect_iterable(vm, container);
    if (!items) return std::unexpected(std::move(items.error()));
    HeapGuard<std::vector<Value>> held(std::move(*items), vm.heap);
    for (const Value& v : held.get()) {
        auto e = stopgap::equal(vm, v, item);
        if (!e || *e) return e;
    }
    return false;
}

std::expected<bool, RunError> compare(VM& vm, Value a, Value b, uint8_t op) {
    switch (op) {
        case 0: return stopgap::equal(vm, a, b);
        case 1: {
            auto e = stopgap::equal(vm, a, b);
            if (!e) return e;
            return !*e;
        }
        case 6: return same_bits(a, b);
        case 7: return !same_bits(a, b);
        case 8: return contains(vm, b, a);
        case 9: {
            auto c = contains(vm, b, a);
            if (!c) return c;
            return !*c;
        }
        default: return ordering(vm, a, b, op);
    }
}

// The annotation of a failed test: the tested value's, or "left op right".
std::expected<std::optional<std::string>, RunError> annotation(VM& vm, uint8_t flags, std::span<const Value> operands) {
    if (flags == 0) {
        if (operands[0].is(ValueKind::Bool) && !operands[0].as_bool()) return std::nullopt;
        auto r = annotation_repr(vm, operands[0]);
        if (!r) return std::unexpected(std::move(r.error()));
        return std::move(*r);
    }
    auto left = annotation_repr(vm, operands[0]);
    if (!left) return std::unexpected(std::move(left.error()));
    auto right = annotation_repr(vm, operands[1]);
    if (!right) return std::unexpected(std::move(right.error()));
    return fmt::format("{} {} {}", *left, kCompareTexts[flags & 0x0F], *right);
}

void check_assert_flags(uint8_t flags) {
    if (flags != 0 && (flags < 16 || flags > 25)) platform::panic("invalid assert flags in bytecode");
}

}  // namespace

LoopStep assert_op(VM& vm, uint8_t flags) {
    check_assert_flags(flags);
    const size_t count = flags == 0 ? 1 : 2;
    if (vm.stack.size() < count) platform::panic("stack underflow");
    std::vector<Value> popped(vm.stack.data() + vm.stack.size() - count, vm.stack.data() + vm.stack.size());
    vm.stack.set_size(vm.stack.size() - count);
    HeapGuard<std::vector<Value>> operands(std::move(popped), vm.heap);
    std::expected<bool, RunError> passed =
        flags == 0 ? py_bool(vm, operands.get()[0]) : compare(vm, operands.get()[0], operands.get()[1], flags & 0x0F);
    if (!passed) return fail(vm, std::move(passed.error()));
    if (*passed) return LoopStep::Continue;
    auto note = annotation(vm, flags, operands.get());
    if (!note) return fail(vm, std::move(note.error()));
    if (!*note) return fail(vm, assertion_error(vm, std::nullopt));
    return fail(vm, assertion_error(vm, "assert " + **note));
}

LoopStep assert_failed(VM& vm, uint8_t flags) {
    check_assert_flags(flags);
    HeapGuard<Value> message(vm.pop(), vm.heap);
    const size_t count = flags == 0 ? 1 : 2;
    if (vm.stack.size() < count) platform::panic("stack underflow");
    std::vector<Value> popped(vm.stack.data() + vm.stack.size() - count, vm.stack.data() + vm.stack.size());
    vm.stack.set_size(vm.stack.size() - count);
    HeapGuard<std::vector<Value>> operands(std::move(popped), vm.heap);
    auto note = annotation(vm, flags, operands.get());
    if (!note) return fail(vm, std::move(note.error()));
    auto text = apply_conversion(vm, message.get(), 1);
    if (!text) return fail(vm, std::move(text.error()));
    std::optional<std::string> result;
    if (*note && !text->empty()) {
        result = fmt::format("{}\nassert {}", *text, **note);
    } else if (!*note) {
        if (!text->empty()) result = *text;
    } else {
        result = "assert " + **note;
    }
    return fail(vm, assertion_error(vm, std::move(result)));
}

}  // namespace orvik
