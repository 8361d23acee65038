// F-strings (conversions, static and dynamic format specs, joining the parts) and asserts.
#include <fmt/format.h>

#include <cmath>
#include <cstdio>

#include "orvik/bytecode/vm/exceptions.h"
#include "orvik/bytecode/vm/loop_services_core.h"
#include "orvik/containers/iteration.h"
#include "orvik/fstring/format_spec.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/decimal/decimal_py.h"
#include "orvik/operators/operators.h"
#include "orvik/repr/repr.h"
#include "orvik/runtime/resource.h"
#include "orvik/strings/format.h"
#include "orvik/types/str_arg.h"
#include "orvik/types/str_value.h"
#include "orvik_platform/panic.h"
#include "orvik_types/format.h"
#include "orvik_types/unicode.h"

namespace orvik {

namespace {

std::optional<std::string_view> str_value_text_of(VM& vm, const Value& v) { return str_value_text(v, vm.heap, vm.interns); }

bool is_temporal(Value v) {
    if (!v.is_ref()) return false;
    const HeapKind k = v.entry()->kind();
    return k == HeapKind::Date || k == HeapKind::DateTime || k == HeapKind::Time;
}

// The formatting of one replacement field with a spec text (or none).
std::expected<std::string, RunError> format_value(VM& vm, Value value, uint8_t conversion,
                                                  std::optional<std::string_view> spec_text) {
    return format_with_spec(vm, value, static_cast<ConversionKind>(conversion), spec_text);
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
        std::optional<std::string_view> spec_text = str_value_text_of(vm, *spec);
        if (!spec_text) platform::panic("format spec is a string");
        const std::string copy(*spec_text);
        text = format_value(vm, value.get(), conversion, copy);
    } else {
        if (!spec->is_int()) {
            ORVIK_UNREACHABLE("FORMAT_VALUE_STATIC_SPEC flag without Value::Int on stack");
        }
        const ParsedFormatSpec decoded = unpack_format_spec(static_cast<uint64_t>(spec->as_int()));
        if (conversion == 0 && (is_temporal(value.get()) || is_decimal_value(value.get()))) {
            // A date, datetime, time or decimal value is formatted from the spec's canonical
            // text, as format() formats it (the packed form round-trips to that text).
            text = format_value(vm, value.get(), 0, format_spec_text(decoded));
        } else {
            text = apply_format_spec(vm, value.get(), static_cast<ConversionKind>(conversion), decoded);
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
        std::optional<std::string_view> part = str_value_text_of(vm, vm.stack.data()[i]);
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
    for (size_t i = base; i < vm.stack.size(); ++i) joined += *str_value_text_of(vm, vm.stack.data()[i]);
    vm.truncate_stack(base);
    vm.push(str_value_from_slice(joined, vm.heap));
    return LoopStep::Continue;
}

// ---- asserts ----------------------------------------------------------------------------------------

namespace {

constexpr std::string_view kCompareTexts[] = {"==", "!=", "<", "<=", ">", ">=", "is", "is not", "in", "not in"};

// The representation of a value for an assertion message: written within the run's byte budget,
// and a text cut at the budget ends in "..." (an error met after the cut is dropped).
std::expected<std::string, RunError> annotation_repr(VM& vm, Value v) {
    return repr_bytes_limited(vm, v, vm.options.assert_message_annotations.max_bytes);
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
    } else if (auto s = str_value_text_of(vm, a), t = str_value_text_of(vm, b); s && t) {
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

std::expected<bool, RunError> compare(VM& vm, Value a, Value b, uint8_t op) {
    switch (op) {
        case 0: return py_eq_bool(vm, a, b);
        case 1: {
            auto e = py_eq_bool(vm, a, b);
            if (!e) return e;
            return !*e;
        }
        case 6: return same_bits(a, b);
        case 7: return !same_bits(a, b);
        case 8: return py_contains(vm, b, a);
        case 9: {
            auto c = py_contains(vm, b, a);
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
    auto text = apply_conversion(vm, message.get(), ConversionKind::Str);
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
