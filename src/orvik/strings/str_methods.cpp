#include "orvik/strings/str_methods.h"

#include <algorithm>
#include <functional>

#include "orvik/args/arg_errors.h"
#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/iteration.h"
#include "orvik/containers/list_ops.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/objects/getattr.h"
#include "orvik/objects/items.h"
#include "orvik/objects/traits.h"
#include "orvik/operators/operators.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/strings/codecs.h"
#include "orvik/strings/format.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik/types/unicode_type.h"
#include "orvik/value/value_view.h"
#include "orvik_types/unicode.h"
#include "ucd/ucd.h"

namespace orvik {

namespace {

using MethodResult = std::expected<Value, RunError>;

// How a method's arguments are checked before it runs.
enum class ArgRule : uint8_t { None, One, PassedOn };

// The str methods: X(static-string name, argument rule, implementation or nullptr while the
// method's implementation is not in this build).
#define ORVIK_STR_METHODS(X)                       \
    X(Capitalize, None, str_capitalize)            \
    X(Casefold, None, str_casefold)                \
    X(Center, PassedOn, str_center)                \
    X(Count, PassedOn, str_count)                  \
    X(Encode, PassedOn, str_encode)                \
    X(Endswith, PassedOn, str_endswith)            \
    X(Expandtabs, PassedOn, str_expandtabs)        \
    X(Find, PassedOn, str_find)                    \
    X(Format, PassedOn, str_format)                \
    X(Index, PassedOn, str_index)                  \
    X(Isalnum, None, str_isalnum)                  \
    X(Isalpha, None, str_isalpha)                  \
    X(Isascii, None, str_isascii)                  \
    X(Isdecimal, None, str_isdecimal)              \
    X(Isdigit, None, str_isdigit)                  \
    X(Isidentifier, None, str_isidentifier)        \
    X(Islower, None, str_islower)                  \
    X(Isnumeric, None, str_isnumeric)              \
    X(Isprintable, None, str_isprintable)          \
    X(Isspace, None, str_isspace)                  \
    X(Istitle, None, str_istitle)                  \
    X(Isupper, None, str_isupper)                  \
    X(Join, One, str_join)                         \
    X(Ljust, PassedOn, str_ljust)                  \
    X(Lower, None, str_lower)                      \
    X(Lstrip, PassedOn, str_lstrip)                \
    X(Partition, PassedOn, str_partition)          \
    X(Removeprefix, PassedOn, str_removeprefix)    \
    X(Removesuffix, PassedOn, str_removesuffix)    \
    X(Replace, PassedOn, str_replace)              \
    X(Rfind, PassedOn, str_rfind)                  \
    X(Rindex, PassedOn, str_rindex)                \
    X(Rjust, PassedOn, str_rjust)                  \
    X(Rpartition, PassedOn, str_rpartition)        \
    X(Rsplit, PassedOn, str_rsplit)                \
    X(Rstrip, PassedOn, str_rstrip)                \
    X(Split, PassedOn, str_split)                  \
    X(Splitlines, PassedOn, str_splitlines)        \
    X(Startswith, PassedOn, str_startswith)        \
    X(Strip, PassedOn, str_strip)                  \
    X(Swapcase, None, str_swapcase)                \
    X(Title, None, str_title)                      \
    X(Upper, None, str_upper)                      \
    X(Zfill, PassedOn, str_zfill)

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
        else if (is_iterable(c.vm, v)) {
            std::expected<std::vector<Value>, RunError> collected = collect_iterable(c.vm, v);
            if (!collected) return std::unexpected(std::move(collected.error()));
            HeapGuard<std::vector<Value>> held(std::move(*collected), heap);
            List list;
            list.extend_values(held.take());
            HeapGuard<Value> as_list(heap.allocate_value(std::move(list)), heap);
            c.one = clone_value(as_list.get(), heap);
            return str_join(c);
        } else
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

// The bound slots of a method with optional parameters that come by position or keyword.
std::expected<HeapGuard<ArgSlots>, RunError> bind_optional(MethodCall& c, const NativeSignature& signature,
                                                           std::string_view name, size_t at_most) {
    Heap& heap = heap_of(c);
    if (const size_t given = c.args.positional_count(); given > at_most) {
        drop_with_heap(std::move(c.args), heap);
        return std::unexpected(type_error_takes_at_most(name, at_most, given, false));
    }
    ArgSlots slots(signature);
    if (std::expected<void, RunError> b = bind_native_args(signature, slots, std::move(c.args), c.vm); !b) {
        drop_with_heap(std::move(slots), heap);
        return std::unexpected(std::move(b.error()));
    }
    return HeapGuard<ArgSlots>(std::move(slots), heap);
}

// The character before `pos` (a character boundary above 0): its start, and whether it is
// whitespace.
bool whitespace_before(std::string_view text, size_t pos, size_t& start) {
    start = pos - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t next = start;
    return is_python_whitespace(types::decode_utf8_valid(text, next));
}

// split and rsplit: at most `maxsplit` cuts (all when negative), at a separator or at runs of
// whitespace, from the left or from the right.
MethodResult split_with(MethodCall& c, bool from_right) {
    Heap& heap = heap_of(c);
    const std::string_view name = from_right ? "rsplit" : "split";
    static const NativeSignature split_signature = NativeSignature::make(
        "split", ArgErrorStyle::Builtin, {NativeParam::positional("sep", false), NativeParam::positional("maxsplit", false)});
    static const NativeSignature rsplit_signature = NativeSignature::make(
        "rsplit", ArgErrorStyle::Builtin, {NativeParam::positional("sep", false), NativeParam::positional("maxsplit", false)});
    std::expected<HeapGuard<ArgSlots>, RunError> bound =
        bind_optional(c, from_right ? rsplit_signature : split_signature, name, 2);
    if (!bound) return std::unexpected(std::move(bound.error()));
    HeapGuard<ArgSlots>& guard = *bound;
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
        std::expected<int64_t, RunError> n = py_index_saturating(*m, heap, interns_of(c), instance_index_hook(c.vm));
        if (!n) return std::unexpected(std::move(n.error()));
        maxsplit = *n;
    }
    if (std::optional<RunError> e = guard.get().take_error()) return std::unexpected(std::move(*e));
    const std::string_view text = c.self.as_str(interns_of(c));
    std::vector<std::string_view> pieces;
    uint64_t splits = 0;
    const bool limited = maxsplit >= 0;
    auto more = [&] { return !limited || splits < static_cast<uint64_t>(maxsplit); };
    if (sep && !from_right) {
        size_t start = 0;
        while (more()) {
            const size_t at = text.find(*sep, start);
            if (at == std::string_view::npos) break;
            pieces.push_back(text.substr(start, at - start));
            start = at + sep->size();
            ++splits;
        }
        pieces.push_back(text.substr(start));
        return list_of_texts(c.vm, pieces);
    }
    if (sep) {
        // From the right: the rightmost occurrence first, without overlap.
        size_t end = text.size();
        while (more() && end >= sep->size()) {
            const size_t at = text.rfind(*sep, end - sep->size());
            if (at == std::string_view::npos) break;
            pieces.push_back(text.substr(at + sep->size(), end - at - sep->size()));
            end = at;
            ++splits;
        }
        pieces.push_back(text.substr(0, end));
        std::reverse(pieces.begin(), pieces.end());
        return list_of_texts(c.vm, pieces);
    }
    if (!from_right || !limited) {
        size_t pos = 0;
        size_t next = 0;
        while (pos < text.size()) {
            while (pos < text.size() && whitespace_at(text, pos, next)) pos = next;
            if (pos >= text.size()) break;
            if (!more()) {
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
    // Whitespace from the right with a limit: the remainder keeps its leading whitespace.
    size_t end = text.size();
    size_t before = 0;
    while (end > 0) {
        while (end > 0 && whitespace_before(text, end, before)) end = before;
        if (end == 0) break;
        if (!more()) {
            pieces.push_back(text.substr(0, end));
            break;
        }
        const size_t stop = end;
        while (end > 0 && !whitespace_before(text, end, before)) end = before;
        pieces.push_back(text.substr(end, stop - end));
        ++splits;
    }
    std::reverse(pieces.begin(), pieces.end());
    return list_of_texts(c.vm, pieces);
}

MethodResult str_split(MethodCall& c) { return split_with(c, false); }
MethodResult str_rsplit(MethodCall& c) { return split_with(c, true); }

// ---- expandtabs and encode ---------------------------------------------------------------------

MethodResult str_expandtabs(MethodCall& c) {
    Heap& heap = heap_of(c);
    static const NativeSignature signature =
        NativeSignature::make("expandtabs", ArgErrorStyle::Builtin, {NativeParam::positional("tabsize", false)});
    std::expected<HeapGuard<ArgSlots>, RunError> bound = bind_optional(c, signature, "expandtabs", 1);
    if (!bound) return std::unexpected(std::move(bound.error()));
    int64_t tabsize = 8;
    if (const std::optional<Value>& t = bound->get().slot(0)) {
        std::expected<int64_t, RunError> n = py_index_saturating(*t, heap, interns_of(c), instance_index_hook(c.vm));
        if (!n) return std::unexpected(std::move(n.error()));
        if (*n > INT32_MAX || *n < INT32_MIN) return std::unexpected(overflow_error_c_int());
        tabsize = std::max<int64_t>(*n, 0);
    }
    if (std::optional<RunError> e = bound->get().take_error()) return std::unexpected(std::move(*e));
    const std::string_view text = c.self.as_str(interns_of(c));
    if (text.find('\t') == std::string_view::npos) return c.self.to_value(heap);
    std::string out;
    out.reserve(text.size());
    uint64_t column = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t at = pos;
        const char32_t ch = types::decode_utf8_valid(text, pos);
        if (ch == '\t') {
            if (tabsize == 0) continue;
            const uint64_t n = static_cast<uint64_t>(tabsize) - column % static_cast<uint64_t>(tabsize);
            if (out.size() + n > ResourceTracker::kLargeResultThreshold)
                if (std::optional<ResourceError> e = heap.tracker().check_large_result(out.size() + n))
                    return std::unexpected(resource_error_into_exception(*e));
            out.append(n, ' ');
            column += n;
            continue;
        }
        out.append(text.substr(at, pos - at));
        column = ch == '\n' || ch == '\r' ? 0 : column + 1;
    }
    return text_result(c.vm, std::move(out));
}

MethodResult str_encode(MethodCall& c) {
    Heap& heap = heap_of(c);
    static const NativeSignature signature = NativeSignature::make(
        "encode", ArgErrorStyle::Builtin, {NativeParam::positional("encoding", false), NativeParam::positional("errors", false)});
    std::expected<HeapGuard<ArgSlots>, RunError> bound = bind_optional(c, signature, "encode", 2);
    if (!bound) return std::unexpected(std::move(bound.error()));
    std::string_view texts[2] = {"utf-8", "strict"};
    constexpr std::string_view kNames[2] = {"encoding", "errors"};
    for (size_t i = 0; i < 2; ++i) {
        const std::optional<Value>& v = bound->get().slot(i);
        if (!v) continue;
        std::optional<std::string_view> t = text_of(c, *v);
        if (!t)
            return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("encode() argument '{}' must be str, not {}", kNames[i],
                                                                                py_type_name(*v, heap, interns_of(c)))));
        texts[i] = *t;
    }
    if (std::optional<RunError> e = bound->get().take_error()) return std::unexpected(std::move(*e));
    std::optional<CodecChoice> codec = lookup_encoding(texts[0]);
    if (!codec) return std::unexpected(unknown_encoding_error(texts[0]));
    std::expected<std::string, RunError> bytes = encode_str(*codec, c.self.as_str(interns_of(c)), texts[1], heap.tracker());
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return heap.allocate_value(Bytes{std::move(*bytes), 0});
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
        std::expected<int64_t, RunError> n = py_index_saturating(values[2], heap, interns_of(c), instance_index_hook(c.vm));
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
    std::expected<int64_t, RunError> n = py_index_saturating(v, heap_of(c), interns_of(c), instance_index_hook(c.vm));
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

ucd::GeneralCategory ucd_category(char32_t ch) { return ucd::latest().general_category(ch); }

// ---- search: find, rfind, index, rindex, count ------------------------------------------------

// The window [start, end) of the receiver's text as slice bounds give it, in bytes and with the
// code point of its start; none when start lies beyond the end.
struct Window {
    std::string_view text;
    uint64_t char_start = 0;
    uint64_t byte_start = 0;
    uint64_t chars = 0;
};

std::expected<std::optional<Window>, RunError> window_of(MethodCall& c, const std::vector<Value>& values, size_t first) {
    std::optional<int64_t> start, end;
    if (values.size() > first) {
        auto s = slice_bound(c, values[first]);
        if (!s) return std::unexpected(std::move(s.error()));
        start = *s;
    }
    if (values.size() > first + 1) {
        auto e = slice_bound(c, values[first + 1]);
        if (!e) return std::unexpected(std::move(e.error()));
        end = *e;
    }
    auto n = c.self.char_count_checked(heap_of(c), interns_of(c));
    if (!n) return std::unexpected(std::move(n.error()));
    const int64_t len = static_cast<int64_t>(*n);
    int64_t lo = start.value_or(0), hi = end.value_or(len);
    if (hi > len) hi = len;
    else if (hi < 0) hi = std::max<int64_t>(hi + len, 0);
    if (lo < 0) lo = std::max<int64_t>(lo + len, 0);
    if (lo > len) return std::optional<Window>();
    hi = std::max(hi, lo);
    auto range = c.self.char_range_to_bytes(static_cast<uint64_t>(lo), hi, heap_of(c), interns_of(c));
    if (!range) return std::unexpected(std::move(range.error()));
    const std::string_view text = c.self.as_str(interns_of(c));
    return std::optional<Window>(Window{text.substr(range->byte_start, range->byte_end - range->byte_start),
                                        static_cast<uint64_t>(lo), range->byte_start, static_cast<uint64_t>(hi - lo)});
}

// The sub-string argument of a search.
std::expected<std::string_view, RunError> needle_of(MethodCall& c, const Value& v, std::string_view name) {
    std::optional<std::string_view> t = text_of(c, v);
    if (!t) {
        if (name.empty())
            return std::unexpected(RunError::exc(
                ExcType::TypeError, fmt::format("must be str, not {}", py_type_name(v, heap_of(c), interns_of(c)))));
        return std::unexpected(RunError::exc(ExcType::TypeError, fmt::format("{}() argument 1 must be str, not {}", name,
                                                                               py_type_name(v, heap_of(c), interns_of(c)))));
    }
    return *t;
}

enum class Search : uint8_t { Find, RFind, Index, RIndex, Count };

MethodResult search(MethodCall& c, Search kind) {
    static constexpr std::string_view kNames[] = {"find", "rfind", "index", "rindex", "count"};
    const std::string_view name = kNames[static_cast<unsigned>(kind)];
    std::expected<HeapGuard<std::vector<Value>>, RunError> args = positional_values(c, name);
    if (!args) return std::unexpected(std::move(args.error()));
    const std::vector<Value>& values = args->get();
    if (values.empty()) return std::unexpected(type_error_at_least_args(name, 1, 0));
    if (values.size() > 3) return std::unexpected(type_error_at_most_args(name, 3, values.size()));
    auto needle = needle_of(c, values[0], name);
    if (!needle) return std::unexpected(std::move(needle.error()));
    auto window = window_of(c, values, 1);
    if (!window) return std::unexpected(std::move(window.error()));
    auto not_found = [&]() -> MethodResult {
        if (kind == Search::Index || kind == Search::RIndex) {
            return std::unexpected(RunError::exc(ExcType::ValueError, "substring not found"));
        }
        return Value::integer(-1);
    };
    if (!*window) return kind == Search::Count ? MethodResult(Value::integer(0)) : not_found();
    const Window& w = **window;
    if (kind == Search::Count) {
        if (needle->empty()) return Value::integer(static_cast<int64_t>(w.chars + 1));
        int64_t count = 0;
        for (size_t pos = w.text.find(*needle); pos != std::string_view::npos; pos = w.text.find(*needle, pos + needle->size())) {
            ++count;
        }
        return Value::integer(count);
    }
    const bool reverse = kind == Search::RFind || kind == Search::RIndex;
    const size_t found = reverse ? w.text.rfind(*needle) : w.text.find(*needle);
    if (found == std::string_view::npos) return not_found();
    auto index = c.self.byte_to_char_index(w.byte_start + found, w.char_start, w.byte_start, heap_of(c), interns_of(c));
    if (!index) return std::unexpected(std::move(index.error()));
    return Value::integer(static_cast<int64_t>(*index));
}

MethodResult str_find(MethodCall& c) { return search(c, Search::Find); }
MethodResult str_rfind(MethodCall& c) { return search(c, Search::RFind); }
MethodResult str_index(MethodCall& c) { return search(c, Search::Index); }
MethodResult str_rindex(MethodCall& c) { return search(c, Search::RIndex); }
MethodResult str_count(MethodCall& c) { return search(c, Search::Count); }

// ---- padding: center, ljust, rjust, zfill -----------------------------------------------------

std::expected<int64_t, RunError> width_of(MethodCall& c, const Value& v) {
    return py_index_saturating(v, heap_of(c), interns_of(c), instance_index_hook(c.vm));
}

MethodResult padded(MethodCall& c, std::string_view name, Align align) {
    std::expected<HeapGuard<std::vector<Value>>, RunError> args = positional_values(c, name);
    if (!args) return std::unexpected(std::move(args.error()));
    const std::vector<Value>& values = args->get();
    if (values.empty()) return std::unexpected(type_error_at_least_args(name, 1, 0));
    if (values.size() > 2) return std::unexpected(type_error_at_most_args(name, 2, values.size()));
    auto width = width_of(c, values[0]);
    if (!width) return std::unexpected(std::move(width.error()));
    std::string fill = " ";
    if (values.size() == 2) {
        std::optional<std::string_view> f = text_of(c, values[1]);
        if (!f) {
            return std::unexpected(RunError::exc(
                ExcType::TypeError, fmt::format("The fill character must be a unicode character, not {}",
                                                py_type_name(values[1], heap_of(c), interns_of(c)))));
        }
        if (count_code_points(*f) != 1) {
            return std::unexpected(RunError::exc(ExcType::TypeError, "The fill character must be exactly one character long"));
        }
        fill = std::string(*f);
    }
    const std::string_view text = c.self.as_str(interns_of(c));
    auto n = c.self.char_count_checked(heap_of(c), interns_of(c));
    if (!n) return std::unexpected(std::move(n.error()));
    if (*width <= static_cast<int64_t>(*n)) return c.self.to_value(heap_of(c));
    const uint64_t pad = static_cast<uint64_t>(*width) - *n;
    const uint64_t size = text.size() + pad * fill.size();
    if (size > ResourceTracker::kLargeResultThreshold)
        if (std::optional<ResourceError> e = heap_of(c).tracker().check_large_result(size))
            return std::unexpected(resource_error_into_exception(*e));
    // center: the odd pad goes left when the width is odd.
    uint64_t left = 0;
    if (align == Align::Right) left = pad;
    if (align == Align::Center) left = pad / 2 + (pad & static_cast<uint64_t>(*width) & 1);
    std::string out;
    out.reserve(size);
    for (uint64_t i = 0; i < left; ++i) out += fill;
    out += text;
    for (uint64_t i = left; i < pad; ++i) out += fill;
    return text_result(c.vm, std::move(out));
}

MethodResult str_center(MethodCall& c) { return padded(c, "center", Align::Center); }
MethodResult str_ljust(MethodCall& c) { return padded(c, "ljust", Align::Left); }
MethodResult str_rjust(MethodCall& c) { return padded(c, "rjust", Align::Right); }

MethodResult str_zfill(MethodCall& c) {
    std::expected<HeapGuard<std::vector<Value>>, RunError> args = positional_values(c, "zfill");
    if (!args) return std::unexpected(std::move(args.error()));
    if (args->get().size() != 1) return std::unexpected(type_error_arg_count("str.zfill", 1, args->get().size()));
    auto width = width_of(c, args->get()[0]);
    if (!width) return std::unexpected(std::move(width.error()));
    const std::string_view text = c.self.as_str(interns_of(c));
    const uint64_t n = count_code_points(text);
    if (*width <= static_cast<int64_t>(n)) return c.self.to_value(heap_of(c));
    const uint64_t pad = static_cast<uint64_t>(*width) - n;
    if (pad > ResourceTracker::kLargeResultThreshold)
        if (std::optional<ResourceError> e = heap_of(c).tracker().check_large_result(pad + text.size()))
            return std::unexpected(resource_error_into_exception(*e));
    std::string out;
    size_t body = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        out.push_back(text[0]);
        body = 1;
    }
    out.append(pad, '0');
    out.append(text.substr(body));
    return text_result(c.vm, std::move(out));
}

// ---- case: capitalize, title, swapcase, casefold ----------------------------------------------

bool is_cased(char32_t ch) { return types::simple_upper(ch) != ch || types::simple_lower(ch) != ch || ucd_category(ch) == ucd::GeneralCategory::Lt; }

template <class Step>
std::string map_chars(std::string_view text, Step&& step) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const char32_t ch = types::decode_utf8_valid(text, pos);
        char buf[4];
        out.append(buf, types::encode_utf8(step(ch), buf));
    }
    return out;
}

MethodResult str_capitalize(MethodCall& c) {
    bool first = true;
    return text_result(c.vm, map_chars(c.self.as_str(interns_of(c)), [&](char32_t ch) {
                           const char32_t out = first ? types::simple_upper(ch) : types::simple_lower(ch);
                           first = false;
                           return out;
                       }));
}

MethodResult str_title(MethodCall& c) {
    bool previous_cased = false;
    return text_result(c.vm, map_chars(c.self.as_str(interns_of(c)), [&](char32_t ch) {
                           const char32_t out = previous_cased ? types::simple_lower(ch) : types::simple_upper(ch);
                           previous_cased = is_cased(ch);
                           return out;
                       }));
}

MethodResult str_swapcase(MethodCall& c) {
    return text_result(c.vm, map_chars(c.self.as_str(interns_of(c)), [](char32_t ch) {
                           const char32_t up = types::simple_upper(ch);
                           return up != ch ? up : types::simple_lower(ch);
                       }));
}

MethodResult str_casefold(MethodCall& c) { return text_result(c.vm, text_lower(c.self.as_str(interns_of(c)))); }

// ---- classification ---------------------------------------------------------------------------

template <class Pred>
MethodResult all_chars(MethodCall& c, Pred&& pred) {
    const std::string_view text = c.self.as_str(interns_of(c));
    if (text.empty()) return Value::boolean(false);
    size_t pos = 0;
    while (pos < text.size()) {
        if (!pred(types::decode_utf8_valid(text, pos))) return Value::boolean(false);
    }
    return Value::boolean(true);
}

using Cat = ucd::GeneralCategory;
bool is_alpha_char(char32_t ch) {
    const Cat k = ucd_category(ch);
    return k == Cat::Lu || k == Cat::Ll || k == Cat::Lt || k == Cat::Lm || k == Cat::Lo;
}
bool is_decimal_char(char32_t ch) { return ucd_category(ch) == Cat::Nd; }
bool is_numeric_char(char32_t ch) {
    const Cat k = ucd_category(ch);
    return k == Cat::Nd || k == Cat::Nl || k == Cat::No;
}

MethodResult str_isalpha(MethodCall& c) { return all_chars(c, is_alpha_char); }
MethodResult str_isdecimal(MethodCall& c) { return all_chars(c, is_decimal_char); }
// Digits: the decimal digits and the other digit characters (superscripts and the like).
MethodResult str_isdigit(MethodCall& c) {
    return all_chars(c, [](char32_t ch) {
        return is_decimal_char(ch) || (ucd_category(ch) == Cat::No && ((ch >= 0x2460 && ch <= 0x249B) || ch == 0xB2 ||
                                                                        ch == 0xB3 || ch == 0xB9 || (ch >= 0x2070 && ch <= 0x2089)));
    });
}
MethodResult str_isnumeric(MethodCall& c) { return all_chars(c, is_numeric_char); }
MethodResult str_isalnum(MethodCall& c) {
    return all_chars(c, [](char32_t ch) { return is_alpha_char(ch) || is_numeric_char(ch); });
}
MethodResult str_isspace(MethodCall& c) { return all_chars(c, is_python_whitespace); }
MethodResult str_isprintable(MethodCall& c) {
    const std::string_view text = c.self.as_str(interns_of(c));
    size_t pos = 0;
    while (pos < text.size()) {
        const char32_t ch = types::decode_utf8_valid(text, pos);
        if (ch == ' ') continue;
        const Cat k = ucd_category(ch);
        if (k == Cat::Cc || k == Cat::Cf || k == Cat::Cs || k == Cat::Co || k == Cat::Cn || k == Cat::Zl || k == Cat::Zp ||
            k == Cat::Zs)
            return Value::boolean(false);
    }
    return Value::boolean(true);
}
MethodResult str_isidentifier(MethodCall& c) {
    const std::string_view text = c.self.as_str(interns_of(c));
    if (text.empty()) return Value::boolean(false);
    size_t pos = 0;
    const char32_t first = types::decode_utf8_valid(text, pos);
    if (!(first == '_' || ucd::is_xid_start(first))) return Value::boolean(false);
    while (pos < text.size()) {
        if (!ucd::is_xid_continue(types::decode_utf8_valid(text, pos))) return Value::boolean(false);
    }
    return Value::boolean(true);
}

// islower / isupper: at least one cased character, and no cased character of the other case.
MethodResult case_test(MethodCall& c, bool upper) {
    const std::string_view text = c.self.as_str(interns_of(c));
    bool cased = false;
    size_t pos = 0;
    while (pos < text.size()) {
        const char32_t ch = types::decode_utf8_valid(text, pos);
        const bool is_upper = types::simple_lower(ch) != ch || ucd_category(ch) == Cat::Lt;
        const bool is_lower = types::simple_upper(ch) != ch;
        if (upper ? is_lower : is_upper) return Value::boolean(false);
        if (upper ? is_upper : is_lower) cased = true;
    }
    return Value::boolean(cased);
}
MethodResult str_islower(MethodCall& c) { return case_test(c, false); }
MethodResult str_isupper(MethodCall& c) { return case_test(c, true); }
MethodResult str_istitle(MethodCall& c) {
    const std::string_view text = c.self.as_str(interns_of(c));
    bool cased = false, previous_cased = false;
    size_t pos = 0;
    while (pos < text.size()) {
        const char32_t ch = types::decode_utf8_valid(text, pos);
        const bool is_upper = types::simple_lower(ch) != ch || ucd_category(ch) == Cat::Lt;
        const bool is_lower = types::simple_upper(ch) != ch;
        if (is_upper) {
            if (previous_cased) return Value::boolean(false);
            previous_cased = cased = true;
        } else if (is_lower) {
            if (!previous_cased) return Value::boolean(false);
            previous_cased = cased = true;
        } else {
            previous_cased = false;
        }
    }
    return Value::boolean(cased);
}

// ---- partition, prefixes, lines ---------------------------------------------------------------

MethodResult partitioned(MethodCall& c, bool reverse) {
    const std::string_view name = reverse ? "rpartition" : "partition";
    std::expected<HeapGuard<std::vector<Value>>, RunError> args = positional_values(c, name);
    if (!args) return std::unexpected(std::move(args.error()));
    if (args->get().size() != 1) return std::unexpected(type_error_arg_count(fmt::format("str.{}", name), 1, args->get().size()));
    auto sep = needle_of(c, args->get()[0], "");
    if (!sep) return std::unexpected(std::move(sep.error()));
    if (sep->empty()) return std::unexpected(RunError::exc(ExcType::ValueError, "empty separator"));
    const std::string_view text = c.self.as_str(interns_of(c));
    Heap& heap = heap_of(c);
    const size_t at = reverse ? text.rfind(*sep) : text.find(*sep);
    Value parts[3];
    if (at == std::string_view::npos) {
        const Value whole = c.self.to_value(heap);
        const Value empty = Value::intern_string(kEmptyStringId);
        parts[0] = reverse ? empty : whole;
        parts[1] = empty;
        parts[2] = reverse ? whole : empty;
    } else {
        parts[0] = str_value_from_slice(text.substr(0, at), heap);
        parts[1] = clone_value(args->get()[0], heap);
        parts[2] = str_value_from_slice(text.substr(at + sep->size()), heap);
    }
    return allocate_tuple(parts, heap);
}

MethodResult str_partition(MethodCall& c) { return partitioned(c, false); }
MethodResult str_rpartition(MethodCall& c) { return partitioned(c, true); }

MethodResult affix_removed(MethodCall& c, bool suffix) {
    const std::string_view name = suffix ? "removesuffix" : "removeprefix";
    std::expected<HeapGuard<std::vector<Value>>, RunError> args = positional_values(c, name);
    if (!args) return std::unexpected(std::move(args.error()));
    if (args->get().size() != 1) return std::unexpected(type_error_arg_count(fmt::format("str.{}", name), 1, args->get().size()));
    std::optional<std::string_view> affix = text_of(c, args->get()[0]);
    if (!affix) {
        return std::unexpected(RunError::exc(
            ExcType::TypeError, fmt::format("{}() argument must be str, not {}", name,
                                            py_type_name(args->get()[0], heap_of(c), interns_of(c)))));
    }
    const std::string_view text = c.self.as_str(interns_of(c));
    if (affix->empty() || !(suffix ? text.ends_with(*affix) : text.starts_with(*affix))) return c.self.to_value(heap_of(c));
    return str_value_from_slice(suffix ? text.substr(0, text.size() - affix->size()) : text.substr(affix->size()), heap_of(c));
}

MethodResult str_removeprefix(MethodCall& c) { return affix_removed(c, false); }
MethodResult str_removesuffix(MethodCall& c) { return affix_removed(c, true); }

MethodResult str_splitlines(MethodCall& c) {
    Heap& heap = heap_of(c);
    ArgValues::Sources sources = std::move(c.args).into_sources();
    HeapGuard<PositionalArgs> positional(std::move(sources.positional), heap);
    KwargsIter keywords(std::move(sources.keywords));
    std::optional<Value> keepends;
    if (positional->size() > 1) {
        const size_t given = positional->size();
        drop_with_heap(std::move(keywords), heap);
        return std::unexpected(type_error_takes_at_most("splitlines", 1, given, false));
    }
    HeapGuard<Value> keep_held(positional->empty() ? Value::boolean(false) : positional->take(), heap);
    while (auto entry = keywords.next()) {
        HeapGuard<Value> key(entry->first, heap);
        HeapGuard<Value> value(entry->second, heap);
        std::optional<std::string_view> k = text_of(c, key.get());
        if (!k || *k != "keepends") {
            const std::string kname(k.value_or("?"));
            drop_with_heap(std::move(keywords), heap);
            return std::unexpected(type_error_unexpected_kwarg("splitlines", kname));
        }
        heap.release(std::exchange(keep_held.get(), value.take()));
    }
    auto keep = value_truth(c.vm, keep_held.get());
    if (!keep) return std::unexpected(std::move(keep.error()));
    const std::string_view text = c.self.as_str(interns_of(c));
    HeapGuard<std::vector<Value>> lines(std::vector<Value>{}, heap);
    size_t start = 0, pos = 0;
    while (pos < text.size()) {
        const size_t at = pos;
        const char32_t ch = types::decode_utf8_valid(text, pos);
        const bool brk = ch == '\n' || ch == '\r' || ch == 0x0B || ch == 0x0C || ch == 0x1C || ch == 0x1D || ch == 0x1E ||
                         ch == 0x85 || ch == 0x2028 || ch == 0x2029;
        if (!brk) continue;
        if (ch == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
        lines->push_back(str_value_from_slice(text.substr(start, (*keep ? pos : at) - start), heap));
        start = pos;
    }
    if (start < text.size()) lines->push_back(str_value_from_slice(text.substr(start), heap));
    return allocate_list(lines.take(), heap);
}

// ---- str.format -------------------------------------------------------------------------------

// The replacement fields of a format string: auto or manual numbering, keyword names, a
// conversion and a spec that may hold nested fields; attribute and item parts of a field name
// are not served in this build.
// A format field's index or key of decimal digits (any script's): its value, nothing when the
// text is not all digits, ValueError past 64 bits.
std::expected<std::optional<int64_t>, RunError> decimal_field_index(std::string_view text) {
    int64_t value = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t ch = types::decode_utf8_valid(text, pos);
        if (ucd_category(ch) != Cat::Nd) return std::optional<int64_t>();
        // The digit's value: its distance from the start of its run of decimal digits.
        char32_t zero = ch;
        while (zero > 0 && ucd_category(zero - 1) == Cat::Nd) --zero;
        const int64_t digit = static_cast<int64_t>((ch - zero) % 10);
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, digit, &value))
            return std::unexpected(RunError::exc(ExcType::ValueError, "Too many decimal digits in format string"));
    }
    if (text.empty()) return std::optional<int64_t>();
    return std::optional<int64_t>(value);
}

MethodResult str_format(MethodCall& c) {
    Heap& heap = heap_of(c);
    ArgValues::Sources sources = std::move(c.args).into_sources();
    HeapGuard<PositionalArgs> positional_args(std::move(sources.positional), heap);
    std::vector<Value> positional;
    while (!positional_args->empty()) positional.push_back(positional_args->take());
    HeapGuard<std::vector<Value>> held_positional(std::move(positional), heap);
    KwargsIter keyword_iter(std::move(sources.keywords));
    HeapGuard<std::vector<std::pair<Value, Value>>> keywords(std::vector<std::pair<Value, Value>>{}, heap);
    while (auto entry = keyword_iter.next()) keywords->push_back(*entry);
    const std::string_view text = c.self.as_str(interns_of(c));
    int auto_index = 0;  // -1 once a manual number is used
    bool manual = false;

    std::function<std::expected<std::string, RunError>(std::string_view, int)> render;
    auto field_value = [&](std::string_view name) -> std::expected<Value, RunError> {
        if (name.empty()) {
            if (manual)
                return std::unexpected(RunError::exc(
                    ExcType::ValueError, "cannot switch from manual field specification to automatic field numbering"));
            const size_t i = static_cast<size_t>(auto_index++);
            if (i >= held_positional->size())
                return std::unexpected(RunError::exc(
                    ExcType::IndexError, fmt::format("Replacement index {} out of range for positional args tuple", i)));
            return held_positional.get()[i];
        }
        std::expected<std::optional<int64_t>, RunError> number = decimal_field_index(name);
        if (!number) return std::unexpected(std::move(number.error()));
        if (*number) {
            if (auto_index > 0)
                return std::unexpected(RunError::exc(
                    ExcType::ValueError, "cannot switch from automatic field numbering to manual field specification"));
            manual = true;
            const size_t i = static_cast<size_t>(**number);
            if (i >= held_positional->size())
                return std::unexpected(RunError::exc(
                    ExcType::IndexError, fmt::format("Replacement index {} out of range for positional args tuple", i)));
            return held_positional.get()[i];
        }
        for (const auto& [k, v] : keywords.get()) {
            if (text_of(c, k) == name) return v;
        }
        return std::unexpected(RunError::exc(ExcType::KeyError, fmt::format("'{}'", name)));
    };
    // The field's object (a new reference): the argument the first part names, then each
    // ".name" (an attribute) and "[key]" (an item: a key of decimal digits is an int, any other
    // a str) applied in turn.
    auto resolve_field = [&](std::string_view name) -> std::expected<Value, RunError> {
        const auto bad_field = [](std::string_view message) {
            return std::unexpected(RunError::exc(ExcType::ValueError, std::string(message)));
        };
        size_t pos = std::min(name.find_first_of(".["), name.size());
        std::expected<Value, RunError> first = field_value(name.substr(0, pos));
        if (!first) return first;
        Value current = clone_value(*first, heap);
        while (pos < name.size()) {
            HeapGuard<Value> held(current, heap);
            if (name[pos] == '[') {
                const size_t close = name.find(']', pos + 1);
                if (close == std::string_view::npos) return bad_field("expected '}' before end of string");
                const std::string_view key_text = name.substr(pos + 1, close - pos - 1);
                if (key_text.empty()) return bad_field("Empty attribute in format string");
                std::expected<std::optional<int64_t>, RunError> number = decimal_field_index(key_text);
                if (!number) return std::unexpected(std::move(number.error()));
                HeapGuard<Value> key(*number ? Value::integer(**number) : str_value_from_slice(key_text, heap), heap);
                std::expected<Value, RunError> item = py_getitem(c.vm, held.get(), key.get());
                if (!item) return item;
                current = *item;
                pos = close + 1;
                if (pos < name.size() && name[pos] != '.' && name[pos] != '[') {
                    heap.release(current);
                    return bad_field("Only '.' or '[' may follow ']' in format field specifier");
                }
            } else {
                const size_t end = std::min(name.find_first_of(".[", pos + 1), name.size());
                const std::string_view attribute = name.substr(pos + 1, end - pos - 1);
                if (attribute.empty()) return bad_field("Empty attribute in format string");
                std::expected<Value, RunError> value = py_getattr(c.vm, held.get(), c.vm.interns.intern(attribute));
                if (!value) return value;
                current = *value;
                pos = end;
            }
        }
        return current;
    };
    render = [&](std::string_view source, int depth) -> std::expected<std::string, RunError> {
        std::string out;
        size_t i = 0;
        while (i < source.size()) {
            const char ch = source[i];
            if (ch == '}') {
                if (i + 1 < source.size() && source[i + 1] == '}') {
                    out += '}';
                    i += 2;
                    continue;
                }
                return std::unexpected(RunError::exc(ExcType::ValueError, "Single '}' encountered in format string"));
            }
            if (ch != '{') {
                out += ch;
                ++i;
                continue;
            }
            if (i + 1 < source.size() && source[i + 1] == '{') {
                out += '{';
                i += 2;
                continue;
            }
            // The field runs to its matching brace.
            size_t j = i + 1;
            int nesting = 1;
            while (j < source.size()) {
                if (source[j] == '{') ++nesting;
                if (source[j] == '}' && --nesting == 0) break;
                ++j;
            }
            if (j >= source.size()) {
                return std::unexpected(RunError::exc(ExcType::ValueError, "Single '{' encountered in format string"));
            }
            const std::string_view field = source.substr(i + 1, j - i - 1);
            i = j + 1;
            // The name ends at '!' or ':' outside brackets ("{0[a:b]}" names the key "a:b").
            size_t name_end = 0;
            for (bool in_brackets = false; name_end < field.size(); ++name_end) {
                const char n = field[name_end];
                if (n == '[') in_brackets = true;
                else if (n == ']') in_brackets = false;
                else if (!in_brackets && (n == '!' || n == ':')) break;
            }
            const std::string_view name = field.substr(0, name_end);
            ConversionKind conversion = ConversionKind::None;
            size_t rest = name_end;
            if (rest < field.size() && field[rest] == '!') {
                if (rest + 1 >= field.size()) {
                    return std::unexpected(
                        RunError::exc(ExcType::ValueError, "end of string while looking for conversion specifier"));
                }
                const char conv = field[rest + 1];
                if (conv == 's') conversion = ConversionKind::Str;
                else if (conv == 'r') conversion = ConversionKind::Repr;
                else if (conv == 'a') conversion = ConversionKind::Ascii;
                else
                    return std::unexpected(RunError::exc(
                        ExcType::ValueError, fmt::format("Unknown conversion specifier {}", std::string(1, conv))));
                rest += 2;
                if (rest < field.size() && field[rest] != ':') {
                    return std::unexpected(RunError::exc(ExcType::ValueError, "expected ':' after conversion specifier"));
                }
            }
            std::optional<std::string> spec;
            if (rest < field.size()) {
                if (depth >= 2) return std::unexpected(RunError::exc(ExcType::ValueError, "Max string recursion exceeded"));
                auto nested = render(field.substr(rest + 1), depth + 1);
                if (!nested) return nested;
                spec = std::move(*nested);
            }
            std::expected<Value, RunError> value = resolve_field(name);
            if (!value) return std::unexpected(std::move(value.error()));
            HeapGuard<Value> field_object(*value, heap);
            auto formatted = format_with_spec(c.vm, field_object.get(), conversion,
                                              spec ? std::optional<std::string_view>(*spec) : std::nullopt);
            if (!formatted) return formatted;
            out += *formatted;
            if (out.size() > ResourceTracker::kLargeResultThreshold)
                if (std::optional<ResourceError> e = heap.tracker().check_large_result(out.size()))
                    return std::unexpected(resource_error_into_exception(*e));
        }
        return out;
    };
    auto result = render(text, 0);
    if (!result) return std::unexpected(std::move(result.error()));
    return text_result(c.vm, std::move(*result));
}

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
