#include "orvik/strings/str_methods.h"

#include <algorithm>

#include "orvik/args/arg_errors.h"
#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/exception_private.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/index_conversion.h"
#include "orvik/objects/traits.h"
#include "orvik/static_strings.h"
#include "orvik/types/str_value.h"
#include "orvik/types/unicode_type.h"
#include "orvik/value_view.h"
#include "orvik_types/unicode.h"

namespace orvik {

namespace {

using MethodResult = std::expected<Value, RunError>;

// How a method's arguments are checked before it runs.
enum class ArgRule : uint8_t { None, One, PassedOn };

// The str methods: X(static-string name, argument rule, implementation or nullptr while the
// method's implementation is not in this build).
#define ORVIK_STR_METHODS(X)                       \
    X(Capitalize, None, nullptr)                   \
    X(Casefold, None, nullptr)                     \
    X(Center, PassedOn, nullptr)                   \
    X(Count, PassedOn, nullptr)                    \
    X(Encode, PassedOn, nullptr)                   \
    X(Endswith, PassedOn, str_endswith)            \
    X(Expandtabs, PassedOn, nullptr)               \
    X(Find, PassedOn, nullptr)                     \
    X(Format, PassedOn, nullptr)                   \
    X(Index, PassedOn, nullptr)                    \
    X(Isalnum, None, nullptr)                      \
    X(Isalpha, None, nullptr)                      \
    X(Isascii, None, str_isascii)                  \
    X(Isdecimal, None, nullptr)                    \
    X(Isdigit, None, nullptr)                      \
    X(Isidentifier, None, nullptr)                 \
    X(Islower, None, nullptr)                      \
    X(Isnumeric, None, nullptr)                    \
    X(Isprintable, None, nullptr)                  \
    X(Isspace, None, nullptr)                      \
    X(Istitle, None, nullptr)                      \
    X(Isupper, None, nullptr)                      \
    X(Join, One, str_join)                         \
    X(Ljust, PassedOn, nullptr)                    \
    X(Lower, None, str_lower)                      \
    X(Lstrip, PassedOn, str_lstrip)                \
    X(Partition, PassedOn, nullptr)                \
    X(Removeprefix, PassedOn, nullptr)             \
    X(Removesuffix, PassedOn, nullptr)             \
    X(Replace, PassedOn, str_replace)              \
    X(Rfind, PassedOn, nullptr)                    \
    X(Rindex, PassedOn, nullptr)                   \
    X(Rjust, PassedOn, nullptr)                    \
    X(Rpartition, PassedOn, nullptr)               \
    X(Rsplit, PassedOn, nullptr)                   \
    X(Rstrip, PassedOn, str_rstrip)                \
    X(Split, PassedOn, str_split)                  \
    X(Splitlines, PassedOn, nullptr)               \
    X(Startswith, PassedOn, str_startswith)        \
    X(Strip, PassedOn, str_strip)                  \
    X(Swapcase, None, nullptr)                     \
    X(Title, None, nullptr)                        \
    X(Upper, None, str_upper)                      \
    X(Zfill, PassedOn, nullptr)

// What an implementation receives: the receiver, and the arguments (none for the methods checked
// to take none, the one argument as `one` for `One`, the whole record for `PassedOn`).
struct MethodCall {
    VM& vm;
    StrArg& self;
    ArgValues args;
    Value one = Value::absent();
};

Heap& heap_of(MethodCall& c) { return c.vm.heap; }
const Interns& interns_of(MethodCall& c) { return c.vm.interns; }

// A new str value from an owned text, with the memory check of large results.
MethodResult text_result(VM& vm, std::string&& text) {
    return str_value_from_string(std::move(text), vm.heap);
}

std::optional<std::string_view> text_of(MethodCall& c, const Value& v) {
    return str_value_text(v, heap_of(c), interns_of(c));
}

// The positional values of a method that takes no keywords, owned by the guard.
std::expected<HeapGuard<std::vector<Value>>, RunError> positional_values(MethodCall& c, std::string_view name) {
    std::expected<PositionalArgs, RunError> p = std::move(c.args).positional_only(name, heap_of(c));
    if (!p) return std::unexpected(std::move(p.error()));
    std::vector<Value> out;
    while (!p->empty()) out.push_back(p->take());
    return HeapGuard<std::vector<Value>>(std::move(out), heap_of(c));
}

// An index argument through `__index__` where the object model has one.
IndexHookFn index_hook(VM& vm) {
    return [&vm](const Value& operand) -> std::expected<std::optional<Value>, RunError> {
        if (!operand.is_ref() || operand.entry()->kind() != HeapKind::Instance) return std::optional<Value>();
        return call_instance_dunder_int(vm, operand, "__index__");
    };
}

// ---- case mapping -----------------------------------------------------------------------------

template <char32_t (*Map)(char32_t), char Lo, char Hi, int Delta>
std::string map_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[pos]);
        if (b < 0x80) {
            out.push_back(b >= Lo && b <= Hi ? static_cast<char>(b + Delta) : static_cast<char>(b));
            ++pos;
            continue;
        }
        char buf[4];
        const char32_t c = types::decode_utf8_valid(text, pos);
        out.append(buf, types::encode_utf8(Map(c), buf));
    }
    return out;
}

MethodResult str_upper(MethodCall& c) {
    return text_result(c.vm, text_upper(c.self.as_str(interns_of(c))));
}

MethodResult str_lower(MethodCall& c) {
    return text_result(c.vm, text_lower(c.self.as_str(interns_of(c))));
}

MethodResult str_isascii(MethodCall& c) { return Value::boolean(c.self.is_ascii(interns_of(c))); }

// ---- join -------------------------------------------------------------------------------------

MethodResult str_join(MethodCall& c) {
    Heap& heap = heap_of(c);
    HeapGuard<Value> iterable(c.one, heap);
    const std::string_view sep = c.self.as_str(interns_of(c));
    // The items: a list's or tuple's own; a str's characters.
    std::vector<std::string_view> parts;
    std::string chars_of;
    auto add_item = [&](const Value& item, size_t index) -> std::expected<void, RunError> {
        std::optional<std::string_view> t = text_of(c, item);
        if (!t) {
            return std::unexpected(RunError::exc(
                ExcType::TypeError, fmt::format("sequence item {}: expected str instance, {} found", index,
                                                py_type_name(item, heap, interns_of(c)))));
        }
        parts.push_back(*t);
        return {};
    };
    const Value& v = iterable.get();
    if (std::optional<std::string_view> text = text_of(c, v)) {
        if (text->empty()) return Value::intern_string(kEmptyStringId);
        std::string out;
        size_t pos = 0;
        while (pos < text->size()) {
            const size_t start = pos;
            types::decode_utf8_valid(*text, pos);
            if (start > 0) out.append(sep);
            out.append(text->substr(start, pos - start));
        }
        return text_result(c.vm, std::move(out));
    }
    std::span<const Value> items;
    if (v.is_ref()) {
        HeapEntry* e = v.entry();
        if (const List* l = e->data_if<List>()) items = l->items;
        else if (const Tuple* t = e->data_if<Tuple>()) items = t->items();
        else if (value_is_iterable(v, heap, interns_of(c)))
            return std::unexpected(not_available_error("str.join over this kind of iterable"));
        else
            return std::unexpected(RunError::exc(ExcType::TypeError, "can only join an iterable"));
    } else {
        return std::unexpected(RunError::exc(ExcType::TypeError, "can only join an iterable"));
    }
    // The items are read while the list cannot change (no Python code runs here).
    for (size_t i = 0; i < items.size(); ++i)
        if (std::expected<void, RunError> r = add_item(items[i], i); !r) return std::unexpected(std::move(r.error()));
    uint64_t total = parts.empty() ? 0 : sep.size() * (parts.size() - 1);
    for (std::string_view p : parts) total += p.size();
    if (total > ResourceTracker::kLargeResultThreshold)
        if (std::optional<ResourceError> e = heap.tracker().check_large_result(total))
            return std::unexpected(resource_error_into_exception(*e));
    if (parts.size() == 1 && items[0].is_ref() && items[0].entry()->kind() == HeapKind::Str)
        return clone_value(items[0], heap);
    std::string out;
    out.reserve(total);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out.append(sep);
        out.append(parts[i]);
    }
    return text_result(c.vm, std::move(out));
}

// ---- split ------------------------------------------------------------------------------------

// The pieces as a new list of str values.
MethodResult list_of_texts(VM& vm, const std::vector<std::string_view>& pieces) {
    if (std::optional<ResourceError> e = vm.heap.tracker().check_memory(pieces.size() * sizeof(Value)))
        return std::unexpected(resource_error_into_exception(*e));
    std::vector<Value> values;
    values.reserve(pieces.size());
    for (std::string_view p : pieces) values.push_back(str_value_from_slice(p, vm.heap));
    List list;
    list.extend_values(std::move(values));
    return vm.heap.allocate_value(std::move(list));
}

bool whitespace_at(std::string_view text, size_t pos, size_t& next) {
    next = pos;
    const char32_t c = types::decode_utf8_valid(text, next);
    return is_python_whitespace(c);
}

MethodResult str_split(MethodCall& c) {
    Heap& heap = heap_of(c);
    static const NativeSignature signature = NativeSignature::make(
        "split", ArgErrorStyle::Builtin, {NativeParam::positional("sep", false), NativeParam::positional("maxsplit", false)});
    if (const size_t given = c.args.positional_count(); given > 2) {
        drop_with_heap(std::move(c.args), heap);
        return std::unexpected(type_error_takes_at_most("split", 2, given, false));
    }
    ArgSlots slots(signature);
    if (std::expected<void, RunError> b = bind_native_args(signature, slots, std::move(c.args), c.vm); !b) {
        drop_with_heap(std::move(slots), heap);
        return std::unexpected(std::move(b.error()));
    }
    HeapGuard<ArgSlots> guard(std::move(slots), heap);
    std::optional<std::string_view> sep;
    if (const std::optional<Value>& s = guard.get().slot(0); s && !s->is_none()) {
        sep = text_of(c, *s);
        if (!sep)
            return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("must be str or None, not {}",
                                                                                py_type_name(*s, heap, interns_of(c)))));
        if (sep->empty()) return std::unexpected(RunError::exc(ExcType::ValueError, "empty separator"));
    }
    int64_t maxsplit = -1;
    if (const std::optional<Value>& m = guard.get().slot(1)) {
        std::expected<int64_t, RunError> n = py_index_saturating(*m, heap, interns_of(c), index_hook(c.vm));
        if (!n) return std::unexpected(std::move(n.error()));
        maxsplit = *n;
    }
    if (std::optional<RunError> e = guard.get().take_error()) return std::unexpected(std::move(*e));
    const std::string_view text = c.self.as_str(interns_of(c));
    std::vector<std::string_view> pieces;
    uint64_t splits = 0;
    const bool limited = maxsplit >= 0;
    if (sep) {
        size_t start = 0;
        while (!limited || splits < static_cast<uint64_t>(maxsplit)) {
            const size_t at = text.find(*sep, start);
            if (at == std::string_view::npos) break;
            pieces.push_back(text.substr(start, at - start));
            start = at + sep->size();
            ++splits;
        }
        pieces.push_back(text.substr(start));
        return list_of_texts(c.vm, pieces);
    }
    size_t pos = 0;
    size_t next = 0;
    while (pos < text.size()) {
        while (pos < text.size() && whitespace_at(text, pos, next)) pos = next;
        if (pos >= text.size()) break;
        if (limited && splits == static_cast<uint64_t>(maxsplit)) {
            // The rest as it stands, trailing whitespace included.
            pieces.push_back(text.substr(pos));
            break;
        }
        const size_t start = pos;
        while (pos < text.size() && !whitespace_at(text, pos, next)) pos = next;
        pieces.push_back(text.substr(start, pos - start));
        ++splits;
    }
    return list_of_texts(c.vm, pieces);
}

// ---- strip ------------------------------------------------------------------------------------

enum class Side : uint8_t { Both, Left, Right };

bool in_chars(std::string_view chars, char32_t c) {
    size_t pos = 0;
    while (pos < chars.size())
        if (types::decode_utf8_valid(chars, pos) == c) return true;
    return false;
}

MethodResult strip_with(MethodCall& c, Side side, std::string_view name) {
    std::expected<HeapGuard<std::vector<Value>>, RunError> args = positional_values(c, fmt::format("str.{}", name));
    if (!args) return std::unexpected(std::move(args.error()));
    const std::vector<Value>& values = args->get();
    if (values.size() > 1) return std::unexpected(type_error_at_most_args(name, 1, values.size()));
    const std::string_view text = c.self.as_str(interns_of(c));
    std::string_view kept;
    if (values.empty() || values[0].is_none()) {
        kept = side == Side::Both ? strip_whitespace(text) : side == Side::Left ? lstrip_whitespace(text) : rstrip_whitespace(text);
    } else {
        std::optional<std::string_view> chars = text_of(c, values[0]);
        if (!chars) return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("{} arg must be None or str", name)));
        size_t begin = 0;
        size_t end = text.size();
        if (side != Side::Right) {
            while (begin < end) {
                size_t next = begin;
                if (!in_chars(*chars, types::decode_utf8_valid(text, next))) break;
                begin = next;
            }
        }
        if (side != Side::Left) {
            while (end > begin) {
                size_t start = end - 1;
                while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
                size_t next = start;
                if (!in_chars(*chars, types::decode_utf8_valid(text, next))) break;
                end = start;
            }
        }
        kept = text.substr(begin, end - begin);
    }
    if (kept.size() == text.size()) return c.self.to_value(heap_of(c));
    return str_value_from_slice(kept, heap_of(c));
}

MethodResult str_strip(MethodCall& c) { return strip_with(c, Side::Both, "strip"); }
MethodResult str_lstrip(MethodCall& c) { return strip_with(c, Side::Left, "lstrip"); }
MethodResult str_rstrip(MethodCall& c) { return strip_with(c, Side::Right, "rstrip"); }

// ---- replace ----------------------------------------------------------------------------------

MethodResult str_replace(MethodCall& c) {
    Heap& heap = heap_of(c);
    std::expected<HeapGuard<std::vector<Value>>, RunError> args = positional_values(c, "replace");
    if (!args) return std::unexpected(std::move(args.error()));
    const std::vector<Value>& values = args->get();
    if (values.size() < 2) return std::unexpected(type_error_at_least_args("replace", 2, values.size()));
    if (values.size() > 3) return std::unexpected(type_error_at_most_args("replace", 3, values.size()));
    std::optional<std::string_view> old_text = text_of(c, values[0]);
    if (!old_text)
        return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("replace() argument 1 must be str, not {}",
                                                                              py_type_name(values[0], heap, interns_of(c)))));
    std::optional<std::string_view> new_text = text_of(c, values[1]);
    if (!new_text)
        return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("replace() argument 2 must be str, not {}",
                                                                              py_type_name(values[1], heap, interns_of(c)))));
    int64_t count = -1;
    if (values.size() == 3) {
        std::expected<int64_t, RunError> n = py_index_saturating(values[2], heap, interns_of(c), index_hook(c.vm));
        if (!n) return std::unexpected(std::move(n.error()));
        count = *n;
    }
    const std::string_view text = c.self.as_str(interns_of(c));
    const uint64_t limit = count < 0 ? UINT64_MAX : static_cast<uint64_t>(count);
    // Where the old text occurs (an empty old text: before every character and at the end).
    std::vector<size_t> at;
    if (old_text->empty()) {
        size_t pos = 0;
        while (at.size() < limit) {
            at.push_back(pos);
            if (pos >= text.size()) break;
            types::decode_utf8_valid(text, pos);
        }
    } else {
        size_t pos = 0;
        while (at.size() < limit) {
            const size_t found = text.find(*old_text, pos);
            if (found == std::string_view::npos) break;
            at.push_back(found);
            pos = found + old_text->size();
        }
    }
    if (at.empty()) return c.self.to_value(heap);
    const uint64_t total = text.size() + at.size() * new_text->size() - at.size() * old_text->size();
    if (total > ResourceTracker::kLargeResultThreshold)
        if (std::optional<ResourceError> e = heap.tracker().check_large_result(total))
            return std::unexpected(resource_error_into_exception(*e));
    std::string out;
    out.reserve(total);
    size_t pos = 0;
    for (size_t a : at) {
        out.append(text.substr(pos, a - pos));
        out.append(*new_text);
        pos = a + old_text->size();
    }
    out.append(text.substr(pos));
    return text_result(c.vm, std::move(out));
}

// ---- startswith / endswith --------------------------------------------------------------------

// A slice bound: None or an index.
std::expected<std::optional<int64_t>, RunError> slice_bound(MethodCall& c, const Value& v) {
    if (v.is_none()) return std::optional<int64_t>();
    if (!v.is_int() && !v.is(ValueKind::Bool) && !v.is(ValueKind::InternLongInt) &&
        !(v.is_ref() && (v.entry()->kind() == HeapKind::LongInt || v.entry()->kind() == HeapKind::Instance)))
        return std::unexpected(RunError::exc(ExcType::TypeError,
                                             "slice indices must be integers or None or have an __index__ method"));
    std::expected<int64_t, RunError> n = py_index_saturating(v, heap_of(c), interns_of(c), index_hook(c.vm));
    if (!n) return std::unexpected(std::move(n.error()));
    return std::optional<int64_t>(*n);
}

MethodResult affix_match(MethodCall& c, bool suffix) {
    Heap& heap = heap_of(c);
    const std::string_view name = suffix ? "endswith" : "startswith";
    std::expected<HeapGuard<std::vector<Value>>, RunError> args = positional_values(c, name);
    if (!args) return std::unexpected(std::move(args.error()));
    const std::vector<Value>& values = args->get();
    if (values.empty()) return std::unexpected(type_error_takes_at_least(name, 1, 0));
    if (values.size() > 3) return std::unexpected(type_error_takes_at_most(name, 3, values.size(), false));
    std::optional<int64_t> start;
    std::optional<int64_t> end;
    if (values.size() > 1) {
        std::expected<std::optional<int64_t>, RunError> s = slice_bound(c, values[1]);
        if (!s) return std::unexpected(std::move(s.error()));
        start = *s;
    }
    if (values.size() > 2) {
        std::expected<std::optional<int64_t>, RunError> e = slice_bound(c, values[2]);
        if (!e) return std::unexpected(std::move(e.error()));
        end = *e;
    }
    // The candidates: one str, or a tuple of them (checked one by one as they are tried).
    const Value& first = values[0];
    std::span<const Value> candidates;
    if (text_of(c, first)) {
        candidates = std::span<const Value>(&first, 1);
    } else if (first.is_ref() && first.entry()->kind() == HeapKind::Tuple) {
        candidates = first.entry()->data<Tuple>().items();
    } else {
        return std::unexpected(type_error_first_arg_str_or_tuple(name, py_type_name(first, heap, interns_of(c))));
    }
    std::expected<uint64_t, RunError> n = c.self.char_count_checked(heap, interns_of(c));
    if (!n) return std::unexpected(std::move(n.error()));
    const int64_t len = static_cast<int64_t>(*n);
    int64_t lo = start.value_or(0);
    int64_t hi = end.value_or(len);
    if (hi > len) hi = len;
    else if (hi < 0) hi = std::max<int64_t>(hi + len, 0);
    if (lo < 0) lo = std::max<int64_t>(lo + len, 0);
    if (lo > len) return Value::boolean(false);
    const int64_t span_end = std::max(hi, lo);
    std::expected<ByteRange, RunError> range = c.self.char_range_to_bytes(static_cast<uint64_t>(lo), span_end, heap, interns_of(c));
    if (!range) return std::unexpected(std::move(range.error()));
    const std::string_view text = c.self.as_str(interns_of(c));
    const std::string_view window = text.substr(range->byte_start, range->byte_end - range->byte_start);
    for (const Value& candidate : candidates) {
        std::optional<std::string_view> a = text_of(c, candidate);
        if (!a) return std::unexpected(type_error_tuple_must_contain(name, py_type_name(candidate, heap, interns_of(c))));
        if (hi - lo < static_cast<int64_t>(count_code_points(*a))) continue;
        if (suffix ? window.ends_with(*a) : window.starts_with(*a)) return Value::boolean(true);
    }
    return Value::boolean(false);
}

MethodResult str_startswith(MethodCall& c) { return affix_match(c, false); }
MethodResult str_endswith(MethodCall& c) { return affix_match(c, true); }

using MethodFn = MethodResult (*)(MethodCall&);

struct MethodEntry {
    uint16_t id;
    ArgRule rule;
    MethodFn fn;
    std::string_view name;
};

const MethodEntry* find_method(uint16_t id) {
#define ORVIK_STR_METHOD_ENTRY(Name, Rule, Fn) \
    MethodEntry{sid(StaticStrings::Name), ArgRule::Rule, Fn, static_string_text(StaticStrings::Name)},
    static const MethodEntry kMethods[] = {ORVIK_STR_METHODS(ORVIK_STR_METHOD_ENTRY)};
#undef ORVIK_STR_METHOD_ENTRY
    for (const MethodEntry& m : kMethods)
        if (m.id == id) return &m;
    return nullptr;
}

}  // namespace

std::string text_upper(std::string_view text) { return map_case<types::simple_upper, 'a', 'z', -32>(text); }
std::string text_lower(std::string_view text) { return map_case<types::simple_lower, 'A', 'Z', 32>(text); }

std::expected<Value, RunError> call_str_method(VM& vm, StrArg& receiver, const StrKey& name, ArgValues&& args) {
    const uint16_t id = name.static_string_id(vm.interns);
    const MethodEntry* method = id == kNoStaticId ? nullptr : find_method(id);
    if (method == nullptr) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(attribute_error_no_attribute("str", name.as_str(vm.interns)));
    }
    MethodCall call{vm, receiver, ArgValues(), Value::absent()};
    switch (method->rule) {
        case ArgRule::None: {
            if (std::expected<void, RunError> r = std::move(args).check_no_args(fmt::format("str.{}", method->name), vm.heap); !r)
                return std::unexpected(std::move(r.error()));
            break;
        }
        case ArgRule::One: {
            std::expected<PositionalArgs, RunError> p =
                std::move(args).positional_only(fmt::format("str.{}", method->name), vm.heap);
            if (!p) return std::unexpected(std::move(p.error()));
            if (p->size() != 1) {
                const size_t given = p->size();
                drop_with_heap(std::move(*p), vm.heap);
                return std::unexpected(type_error_arg_count(fmt::format("str.{}", method->name), 1, given));
            }
            call.one = p->take();
            break;
        }
        case ArgRule::PassedOn:
            call.args = std::move(args);
            break;
    }
    if (method->fn == nullptr) {
        drop_with_heap(std::move(call.args), vm.heap);
        vm.heap.release(call.one);
        return std::unexpected(not_available_error(fmt::format("str.{}()", method->name)));
    }
    return method->fn(call);
}

}  // namespace orvik
