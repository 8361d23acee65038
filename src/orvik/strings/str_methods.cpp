#include "orvik/strings/str_methods.h"

#include <algorithm>
#include <array>
#include <cstring>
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
#include "orvik/repr/repr.h"
#include "orvik/runtime/limited_text.h"
#include "orvik/strings/codecs.h"
#include "orvik/strings/exact_reserve.h"
#include "orvik/strings/search.h"
#include "orvik/strings/str_construct.h"
#include "orvik/strings/format.h"
#include "orvik/strings/held_values.h"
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

// The str methods: X(static-string name, argument rule, implementation).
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
// A new str value from an owned text.
MethodResult text_result(VM& vm, std::string&& text, AsciiHint hint = AsciiHint::Compute) {
    return str_value_from_string(std::move(text), vm.heap, hint);
}

std::optional<std::string_view> text_of(MethodCall& c, const Value& v) {
    return str_value_text(v, heap_of(c), interns_of(c));
}

// The positional values of a call, owned.
using HeldValues = orvik::HeldValues<3>;

// The positional values of a method that takes no keywords, owned by the guard.
std::expected<HeapGuard<HeldValues>, RunError> positional_values(MethodCall& c, std::string_view name) {
    HeldValues out;
    if (auto* one = std::get_if<args::One>(&c.args.form)) {
        out.push(one->a);
        c.args.form = args::Empty{};
    } else if (auto* two = std::get_if<args::Two>(&c.args.form)) {
        out.push(two->a);
        out.push(two->b);
        c.args.form = args::Empty{};
    } else if (!c.args.is_empty()) {
        std::expected<PositionalArgs, RunError> p = std::move(c.args).positional_only(name, heap_of(c));
        if (!p) return std::unexpected(std::move(p.error()));
        while (!p->empty()) out.push(p->take());
    }
    return HeapGuard<HeldValues>(std::move(out), heap_of(c));
}

// A sub, sep, prefix, suffix, fill or chars argument: its text, or TypeError "expected str".
std::expected<std::string_view, RunError> take_str_arg(MethodCall& c, const Value& v) {
    if (std::optional<std::string_view> t = text_of(c, v)) return *t;
    return std::unexpected(RunError::exc(ExcType::TypeError, "expected str"));
}

// The memory check for `bytes` about to be allocated.
std::optional<RunError> memory_check(MethodCall& c, uint64_t bytes) {
    if (std::optional<ResourceError> e = heap_of(c).tracker().check_memory(bytes)) return resource_error_into_exception(*e);
    return std::nullopt;
}

std::optional<RunError> time_check(MethodCall& c) {
    if (std::optional<ResourceError> e = heap_of(c).tracker().check_time()) return resource_error_into_exception(*e);
    return std::nullopt;
}

// ---- search: find, rfind, index, rindex, count ------------------------------------------------

// A slice bound: None or an index (an int, a bool, a big int clamped, an `__index__` object).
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

// A normalised code-point range of the receiver: [start, end) with end -1 for the whole text.
struct CharRange {
    bool non_empty = true;
    int64_t start = 0;
    int64_t end = -1;
};

// start and end (the values from `first` on), normalised against the receiver's length.
std::expected<CharRange, RunError> range_args(MethodCall& c, const HeldValues& values, size_t first) {
    std::optional<int64_t> start, end;
    if (values.size() > first) {
        std::expected<std::optional<int64_t>, RunError> s = slice_bound(c, values[first]);
        if (!s) return std::unexpected(std::move(s.error()));
        start = *s;
    }
    if (values.size() > first + 1) {
        std::expected<std::optional<int64_t>, RunError> e = slice_bound(c, values[first + 1]);
        if (!e) return std::unexpected(std::move(e.error()));
        end = *e;
    }
    if (!start && !end) return CharRange{};
    std::expected<uint64_t, RunError> n = c.self.char_count_checked(heap_of(c), interns_of(c));
    if (!n) return std::unexpected(std::move(n.error()));
    const int64_t len = static_cast<int64_t>(*n);
    int64_t lo = start.value_or(0), hi = end.value_or(len);
    if (hi > len) hi = len;
    else if (hi < 0) hi = std::max<int64_t>(hi + len, 0);
    if (lo < 0) lo = std::max<int64_t>(lo + len, 0);
    return CharRange{hi >= lo, lo, hi};
}

// The bytes of a normalised, non-empty range, with the code point and byte of its start.
struct Window {
    std::string_view text;
    uint64_t char_start = 0;
    uint64_t byte_start = 0;
};

std::expected<Window, RunError> window_of(MethodCall& c, const CharRange& r) {
    std::expected<ByteRange, RunError> range =
        c.self.char_range_to_bytes(static_cast<uint64_t>(r.start), r.end, heap_of(c), interns_of(c));
    if (!range) return std::unexpected(std::move(range.error()));
    const std::string_view text = c.self.as_str(interns_of(c));
    return Window{text.substr(range->byte_start, range->byte_end - range->byte_start), range->char_start,
                  range->byte_start};
}

struct FindArgs {
    std::string_view sub;
    CharRange range;
};

// The arguments of find, rfind, index, rindex and count, in the order their checks run.
std::expected<FindArgs, RunError> parse_find_args(MethodCall& c, std::string_view name,
                                                  std::optional<HeapGuard<HeldValues>>& held) {
    std::expected<HeapGuard<HeldValues>, RunError> args = positional_values(c, name);
    if (!args) return std::unexpected(std::move(args.error()));
    held.emplace(std::move(*args));
    const HeldValues& values = held->get();
    if (values.empty()) return std::unexpected(type_error_at_least_args(name, 1, 0));
    if (values.size() > 3) return std::unexpected(type_error_at_most_args(name, 3, values.size()));
    std::expected<std::string_view, RunError> sub = take_str_arg(c, values[0]);
    if (!sub) return std::unexpected(std::move(sub.error()));
    std::expected<CharRange, RunError> range = range_args(c, values, 1);
    if (!range) return std::unexpected(std::move(range.error()));
    return FindArgs{*sub, *range};
}

enum class Search : uint8_t { Find, RFind, Index, RIndex, Count };

MethodResult search(MethodCall& c, Search kind) {
    static constexpr std::string_view kNames[] = {"str.find", "str.rfind", "str.index", "str.rindex", "str.count"};
    std::optional<HeapGuard<HeldValues>> held;
    std::expected<FindArgs, RunError> args = parse_find_args(c, kNames[static_cast<unsigned>(kind)], held);
    if (!args) return std::unexpected(std::move(args.error()));
    auto not_found = [&]() -> MethodResult {
        if (kind == Search::Index || kind == Search::RIndex)
            return std::unexpected(RunError::exc(ExcType::ValueError, "substring not found"));
        return Value::integer(-1);
    };
    if (!args->range.non_empty) return kind == Search::Count ? MethodResult(Value::integer(0)) : not_found();
    if (kind == Search::Count && args->sub.empty()) {
        if (args->range.end >= 0) return Value::integer(args->range.end - args->range.start + 1);
        std::expected<uint64_t, RunError> n = c.self.char_count_checked(heap_of(c), interns_of(c));
        if (!n) return std::unexpected(std::move(n.error()));
        return Value::integer(static_cast<int64_t>(*n) + 1);
    }
    std::expected<Window, RunError> w = window_of(c, args->range);
    if (!w) return std::unexpected(std::move(w.error()));
    const std::string_view sub = args->sub;
    if (kind == Search::Count && sub.size() == 1) {
        // One byte (an ASCII character, never part of another character's bytes): counted in
        // one pass over the window.
        return Value::integer(static_cast<int64_t>(std::count(w->text.begin(), w->text.end(), sub[0])));
    }
    if (kind == Search::Count) {
        int64_t count = 0;
        std::string_view rest = w->text;
        for (size_t at = text_find(rest, sub); at != std::string_view::npos; at = text_find(rest, sub)) {
            ++count;
            rest.remove_prefix(at + sub.size());
        }
        return Value::integer(count);
    }
    const bool reverse = kind == Search::RFind || kind == Search::RIndex;
    const size_t found = reverse ? text_rfind(w->text, sub) : text_find(w->text, sub);
    if (found == std::string_view::npos) return not_found();
    std::expected<uint64_t, RunError> index =
        c.self.byte_to_char_index(w->byte_start + found, w->char_start, w->byte_start, heap_of(c), interns_of(c));
    if (!index) return std::unexpected(std::move(index.error()));
    return Value::integer(static_cast<int64_t>(*index));
}

MethodResult str_find(MethodCall& c) { return search(c, Search::Find); }
MethodResult str_rfind(MethodCall& c) { return search(c, Search::RFind); }
MethodResult str_index(MethodCall& c) { return search(c, Search::Index); }
MethodResult str_rindex(MethodCall& c) { return search(c, Search::RIndex); }
MethodResult str_count(MethodCall& c) { return search(c, Search::Count); }

// ---- startswith / endswith --------------------------------------------------------------------

MethodResult affix_match(MethodCall& c, bool suffix) {
    Heap& heap = heap_of(c);
    const std::string_view name = suffix ? "endswith" : "startswith";
    const std::string_view qualified = suffix ? "str.endswith" : "str.startswith";
    std::expected<HeapGuard<HeldValues>, RunError> args = positional_values(c, qualified);
    if (!args) return std::unexpected(std::move(args.error()));
    const HeldValues& values = args->get();
    if (values.empty()) return std::unexpected(type_error_at_least_args(qualified, 1, 0));
    if (values.size() > 3) return std::unexpected(type_error_at_most_args(qualified, 3, values.size()));
    std::expected<CharRange, RunError> range = range_args(c, values, 1);
    if (!range) return std::unexpected(std::move(range.error()));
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
    auto bad_element = [&](const Value& v) {
        return std::unexpected(type_error_tuple_must_contain(name, py_type_name(v, heap, interns_of(c))));
    };
    if (!range->non_empty) {
        for (const Value& candidate : candidates)
            if (!text_of(c, candidate)) return bad_element(candidate);
        return Value::boolean(false);
    }
    std::expected<Window, RunError> w = window_of(c, *range);
    if (!w) return std::unexpected(std::move(w.error()));
    for (const Value& candidate : candidates) {
        std::optional<std::string_view> a = text_of(c, candidate);
        if (!a) return bad_element(candidate);
        if (suffix ? w->text.ends_with(*a) : w->text.starts_with(*a)) return Value::boolean(true);
    }
    return Value::boolean(false);
}

MethodResult str_startswith(MethodCall& c) { return affix_match(c, false); }
MethodResult str_endswith(MethodCall& c) { return affix_match(c, true); }

// ---- partition, removeprefix, removesuffix ----------------------------------------------------

// The one positional argument of a method that takes exactly one.
std::expected<HeapGuard<HeldValues>, RunError> exactly_one(MethodCall& c, std::string_view name) {
    const size_t given = c.args.positional_count();
    std::expected<HeapGuard<HeldValues>, RunError> args = positional_values(c, name);
    if (!args) {
        // Keywords: the count of positional values in the exactly-one message.
        drop_with_heap(std::move(c.args), heap_of(c));
        return std::unexpected(type_error_arg_count(name, 1, given));
    }
    if (args->get().size() != 1) return std::unexpected(type_error_arg_count(name, 1, args->get().size()));
    return args;
}

MethodResult partitioned(MethodCall& c, bool reverse) {
    std::expected<HeapGuard<HeldValues>, RunError> args =
        exactly_one(c, reverse ? "str.rpartition" : "str.partition");
    if (!args) return std::unexpected(std::move(args.error()));
    std::expected<std::string_view, RunError> sep = take_str_arg(c, args->get()[0]);
    if (!sep) return std::unexpected(std::move(sep.error()));
    if (sep->empty()) return std::unexpected(RunError::exc(ExcType::ValueError, "empty separator"));
    const std::string_view text = c.self.as_str(interns_of(c));
    Heap& heap = heap_of(c);
    const size_t at = reverse ? text_rfind(text, *sep) : text_find(text, *sep);
    Value parts[3];
    if (at == std::string_view::npos) {
        const Value whole = str_value_from_slice(text, heap);
        const Value empty = Value::intern_string(kEmptyStringId);
        parts[0] = reverse ? empty : whole;
        parts[1] = empty;
        parts[2] = reverse ? whole : empty;
    } else {
        parts[0] = str_value_from_slice(text.substr(0, at), heap);
        parts[1] = str_value_from_slice(*sep, heap);
        parts[2] = str_value_from_slice(text.substr(at + sep->size()), heap);
    }
    return allocate_tuple(parts, heap);
}

MethodResult str_partition(MethodCall& c) { return partitioned(c, false); }
MethodResult str_rpartition(MethodCall& c) { return partitioned(c, true); }

MethodResult affix_removed(MethodCall& c, bool suffix) {
    std::expected<HeapGuard<HeldValues>, RunError> args =
        exactly_one(c, suffix ? "str.removesuffix" : "str.removeprefix");
    if (!args) return std::unexpected(std::move(args.error()));
    std::expected<std::string_view, RunError> affix = take_str_arg(c, args->get()[0]);
    if (!affix) return std::unexpected(std::move(affix.error()));
    const std::string_view text = c.self.as_str(interns_of(c));
    std::string_view kept = text;
    if (suffix ? text.ends_with(*affix) : text.starts_with(*affix))
        kept = suffix ? text.substr(0, text.size() - affix->size()) : text.substr(affix->size());
    return str_value_from_slice(kept, heap_of(c));
}

MethodResult str_removeprefix(MethodCall& c) { return affix_removed(c, false); }
MethodResult str_removesuffix(MethodCall& c) { return affix_removed(c, true); }

// ---- padding: center, ljust, rjust, zfill -----------------------------------------------------

std::expected<int64_t, RunError> width_of(MethodCall& c, const Value& v) {
    std::expected<int64_t, RunError> n = py_index_saturating(v, heap_of(c), interns_of(c), instance_index_hook(c.vm));
    if (!n) return n;
    return std::max<int64_t>(*n, 0);
}

// A copy of the receiver's text as a new str (a result that did not change it).
MethodResult copy_of_self(MethodCall& c) { return str_value_from_slice(c.self.as_str(interns_of(c)), heap_of(c)); }

MethodResult padded(MethodCall& c, std::string_view name, Align align) {
    std::expected<HeapGuard<HeldValues>, RunError> args = positional_values(c, name);
    if (!args) return std::unexpected(std::move(args.error()));
    const HeldValues& values = args->get();
    if (values.empty()) return std::unexpected(type_error_at_least_args(name, 1, 0));
    if (values.size() > 2) return std::unexpected(type_error_at_most_args(name, 2, values.size()));
    std::expected<int64_t, RunError> width = width_of(c, values[0]);
    if (!width) return std::unexpected(std::move(width.error()));
    std::string_view fill = " ";
    if (values.size() == 2) {
        std::expected<std::string_view, RunError> f = take_str_arg(c, values[1]);
        if (!f) return std::unexpected(std::move(f.error()));
        if (count_code_points(*f) != 1) return std::unexpected(type_error_fill_char());
        fill = *f;
    }
    const std::string_view text = c.self.as_str(interns_of(c));
    std::expected<uint64_t, RunError> n = c.self.char_count_checked(heap_of(c), interns_of(c));
    if (!n) return std::unexpected(std::move(n.error()));
    if (static_cast<uint64_t>(*width) <= *n) return copy_of_self(c);
    const uint64_t pad = static_cast<uint64_t>(*width) - *n;
    uint64_t size = 0;
    if (__builtin_mul_overflow(pad, fill.size(), &size) || __builtin_add_overflow(size, text.size(), &size))
        size = UINT64_MAX;
    if (std::optional<RunError> e = memory_check(c, size)) return std::unexpected(std::move(*e));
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

MethodResult str_center(MethodCall& c) { return padded(c, "str.center", Align::Center); }
MethodResult str_ljust(MethodCall& c) { return padded(c, "str.ljust", Align::Left); }
MethodResult str_rjust(MethodCall& c) { return padded(c, "str.rjust", Align::Right); }

MethodResult str_zfill(MethodCall& c) {
    std::expected<HeapGuard<HeldValues>, RunError> args = exactly_one(c, "str.zfill");
    if (!args) return std::unexpected(std::move(args.error()));
    std::expected<int64_t, RunError> width = width_of(c, args->get()[0]);
    if (!width) return std::unexpected(std::move(width.error()));
    const std::string_view text = c.self.as_str(interns_of(c));
    std::expected<uint64_t, RunError> n = c.self.char_count_checked(heap_of(c), interns_of(c));
    if (!n) return std::unexpected(std::move(n.error()));
    if (static_cast<uint64_t>(*width) <= *n) return copy_of_self(c);
    const uint64_t pad = static_cast<uint64_t>(*width) - *n;
    if (std::optional<RunError> e = memory_check(c, pad + text.size())) return std::unexpected(std::move(*e));
    std::string out;
    out.reserve(pad + text.size());
    size_t body = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        out.push_back(text[0]);
        body = 1;
    }
    out.append(pad, '0');
    out.append(text.substr(body));
    return text_result(c.vm, std::move(out));
}

// ---- strip ------------------------------------------------------------------------------------

enum class Side : uint8_t { Both, Left, Right };

// Whether the code point `c` (its UTF-8 bytes `bytes`) is among `chars`.
bool in_chars(std::string_view chars, std::string_view bytes) {
    if (bytes.size() == 1) return std::memchr(chars.data(), bytes[0], chars.size()) != nullptr;
    return text_find(chars, bytes) != std::string_view::npos;
}

MethodResult strip_with(MethodCall& c, Side side, std::string_view name) {
    const size_t given = c.args.positional_count();
    const bool keywords = c.args.has_keywords();
    if (keywords || given > 1) {
        drop_with_heap(std::move(c.args), heap_of(c));
        return std::unexpected(type_error_at_most_args(name, 1, given));
    }
    const std::string_view text = c.self.as_str(interns_of(c));
    auto whitespace_kept = [&] {
        return side == Side::Both ? strip_whitespace(text) : side == Side::Left ? lstrip_whitespace(text) : rstrip_whitespace(text);
    };
    if (given == 0) {
        const std::string_view kept = whitespace_kept();
        // Nothing stripped: the str itself.
        if (kept.size() == text.size()) return c.self.to_value(heap_of(c));
        return str_value_from_slice(kept, heap_of(c));
    }
    std::expected<HeapGuard<HeldValues>, RunError> args = positional_values(c, name);
    if (!args) return std::unexpected(std::move(args.error()));
    const HeldValues& values = args->get();
    std::string_view kept;
    if (values[0].is_none()) {
        kept = whitespace_kept();
    } else {
        std::expected<std::string_view, RunError> chars = take_str_arg(c, values[0]);
        if (!chars) return std::unexpected(std::move(chars.error()));
        size_t begin = 0;
        size_t end = text.size();
        if (side != Side::Right) {
            while (begin < end) {
                size_t next = begin;
                types::decode_utf8_valid(text, next);
                if (!in_chars(*chars, text.substr(begin, next - begin))) break;
                begin = next;
            }
        }
        if (side != Side::Left) {
            while (end > begin) {
                size_t start = end - 1;
                while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
                if (!in_chars(*chars, text.substr(start, end - start))) break;
                end = start;
            }
        }
        kept = text.substr(begin, end - begin);
    }
    return str_value_from_slice(kept, heap_of(c));
}

MethodResult str_strip(MethodCall& c) { return strip_with(c, Side::Both, "str.strip"); }
MethodResult str_lstrip(MethodCall& c) { return strip_with(c, Side::Left, "str.lstrip"); }
MethodResult str_rstrip(MethodCall& c) { return strip_with(c, Side::Right, "str.rstrip"); }

// ---- join -------------------------------------------------------------------------------------

// The join of a list's or tuple's items when every one is a str, read in place (no code runs
// meanwhile): the size first, then the one buffer written once. None when an item is not a str,
// which the caller's walk reports.
std::optional<MethodResult> join_str_items(MethodCall& c, std::span<const Value> items, std::string_view sep,
                                           std::optional<uint64_t> sep_count) {
    Heap& heap = heap_of(c);
    if (items.empty()) return std::nullopt;
    uint64_t total = sep.size() * (items.size() - 1);
    std::optional<uint64_t> chars;
    if (sep_count) chars = *sep_count * (items.size() - 1);
    for (const Value& v : items) {
        std::string_view text;
        if (v.is_inline_string()) {
            text = v.inline_text();
            if (chars) *chars += v.inline_is_ascii() ? text.size() : count_code_points(text);
        } else if (v.is_ref() && v.entry()->kind() == HeapKind::Str) {
            const Str& s = v.entry()->data<Str>();
            text = s.text;
            if (s.char_count_cache >= 2) {
                if (chars) *chars += s.char_count_cache;
            } else {
                chars.reset();
            }
        } else {
            return std::nullopt;
        }
        total += text.size();
    }
    if (total > ResourceTracker::kLargeResultThreshold)
        if (std::optional<RunError> e = memory_check(c, total)) return MethodResult(std::unexpected(std::move(*e)));
    std::string out;
    out.resize_and_overwrite(total, [&](char* w, size_t) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (i > 0 && !sep.empty()) {
                std::memcpy(w, sep.data(), sep.size());
                w += sep.size();
            }
            const Value& v = items[i];
            const std::string_view text = v.is_inline_string() ? v.inline_text() : std::string_view(v.entry()->data<Str>().text);
            if (!text.empty()) std::memcpy(w, text.data(), text.size());
            w += text.size();
        }
        return total;
    });
    if (chars && out.size() > kInlineStrMax) return MethodResult(str_value_from_counted(std::move(out), *chars, heap));
    return text_result(c.vm, std::move(out));
}

MethodResult str_join(MethodCall& c) {
    Heap& heap = heap_of(c);
    HeapGuard<Value> iterable(c.one, heap);
    if (!is_iterable(c.vm, iterable.get())) return std::unexpected(RunError::exc(ExcType::TypeError, "can only join an iterable"));
    const bool in_place = iterable.get().is_ref() && (iterable.get().entry()->kind() == HeapKind::List ||
                                                      iterable.get().entry()->kind() == HeapKind::Tuple);
    std::expected<Value, RunError> it = in_place ? std::expected<Value, RunError>(Value::none()) : py_iter(c.vm, iterable.get());
    if (!it) return std::unexpected(std::move(it.error()));
    HeapGuard<Value> iterator(*it, heap);
    const std::string_view sep = c.self.as_str(interns_of(c));
    std::optional<uint64_t> sep_count = c.self.known_char_count(interns_of(c));
    // A list or tuple is read in place: no code runs while its str items are read, and its length
    // is read again at every step.
    const Value& source = iterable.get();
    const bool direct = source.is_ref() && (source.entry()->kind() == HeapKind::List || source.entry()->kind() == HeapKind::Tuple);
    auto item_at = [&](size_t i) -> std::optional<Value> {
        HeapEntry* e = source.entry();
        const std::span<const Value> items =
            e->kind() == HeapKind::List ? std::span<const Value>(e->data<List>().items) : e->data<Tuple>().items();
        if (i >= items.size()) return std::nullopt;
        return clone_value(items[i], heap);
    };
    if (direct) {
        HeapEntry* e = source.entry();
        const std::span<const Value> items =
            e->kind() == HeapKind::List ? std::span<const Value>(e->data<List>().items) : e->data<Tuple>().items();
        if (std::optional<MethodResult> joined = join_str_items(c, items, sep, sep_count)) return std::move(*joined);
    }
    std::optional<uint64_t> chars = uint64_t{0};
    std::string out;
    uint64_t checked = 0;  // bytes the memory limit has been asked for
    for (size_t i = 0;; ++i) {
        std::optional<Value> got;
        if (direct) {
            got = item_at(i);
        } else {
            std::expected<std::optional<Value>, RunError> next = py_iter_next(c.vm, iterator.get());
            if (!next) return std::unexpected(std::move(next.error()));
            got = *next;
        }
        if (!got) break;
        HeapGuard<Value> item(*got, heap);
        std::optional<StrArg> part = StrArg::from_value(item.get(), heap);
        if (!part) {
            return std::unexpected(RunError::exc(
                ExcType::TypeError, fmt::format("sequence item {}: expected str instance, {} found", i,
                                                py_type_name(item.get(), heap, interns_of(c)))));
        }
        const std::string_view text = part->as_str(interns_of(c));
        const uint64_t need = out.size() + (i > 0 ? sep.size() : 0) + text.size();
        if (need > checked && need > ResourceTracker::kLargeResultThreshold) {
            const uint64_t grow = std::max<uint64_t>(2 * checked, need);
            if (std::optional<RunError> e = memory_check(c, grow)) return std::unexpected(std::move(*e));
            checked = grow;
            reserve_exact(out, grow);
        }
        if (i > 0) {
            out.append(sep);
            if (chars) chars = sep_count ? std::optional(*chars + *sep_count) : std::nullopt;
        }
        out.append(text);
        if (chars) {
            std::optional<uint64_t> n = part->known_char_count(interns_of(c));
            chars = n ? std::optional(*chars + *n) : std::nullopt;
        }
    }
    if (chars && out.size() > kInlineStrMax) return str_value_from_counted(std::move(out), *chars, heap);
    return text_result(c.vm, std::move(out));
}

// ---- split, rsplit, splitlines ----------------------------------------------------------------

// The pieces (slices of the receiver) as a new list of str values, with the memory check of the
// list's vector first and the limits checked every 64 values.
MethodResult list_of_pieces(MethodCall& c, const std::vector<std::string_view>& pieces) {
    if (std::optional<RunError> e = memory_check(c, pieces.size() * sizeof(Value))) return std::unexpected(std::move(*e));
    HeapGuard<std::vector<Value>> values(std::vector<Value>{}, heap_of(c));
    values->reserve(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        if ((i & 63) == 63) {
            if (std::optional<RunError> e = memory_check(c, 0)) return std::unexpected(std::move(*e));
            if (std::optional<RunError> e = time_check(c)) return std::unexpected(std::move(*e));
        }
        values->push_back(str_value_from_slice(pieces[i], heap_of(c)));
    }
    return allocate_list(values.take(), heap_of(c));
}

// The slice vector of a split or splitlines: the thread's one vector, kept between calls while
// it is small, so that splitting short texts again and again allocates none. No code runs while
// it is filled; a call that finds it taken all the same uses a vector of its own.
class PieceVector {
public:
    PieceVector() : pieces_(t_in_use ? own_ : t_pieces), shared_(!t_in_use) {
        t_in_use = true;
        pieces_.clear();
    }
    PieceVector(const PieceVector&) = delete;
    PieceVector& operator=(const PieceVector&) = delete;
    ~PieceVector() {
        if (!shared_) return;
        if (pieces_.capacity() > kKeptCapacity) std::vector<std::string_view>().swap(pieces_);
        else pieces_.clear();
        t_in_use = false;
    }
    std::vector<std::string_view>& get() { return pieces_; }

private:
    static constexpr size_t kKeptCapacity = 4096;
    static thread_local std::vector<std::string_view> t_pieces;
    static thread_local bool t_in_use;
    std::vector<std::string_view> own_;
    std::vector<std::string_view>& pieces_;
    bool shared_;
};
thread_local std::vector<std::string_view> PieceVector::t_pieces;
thread_local bool PieceVector::t_in_use = false;

// Adds a piece, checking the limits as the slice vector grows (the time every 1024 pieces, the
// memory when the vector is full).
std::optional<RunError> push_piece_checked(MethodCall& c, std::vector<std::string_view>& pieces, std::string_view piece) {
    if ((pieces.size() & 1023) == 1023)
        if (std::optional<RunError> e = time_check(c)) return e;
    if (pieces.size() == pieces.capacity()) {
        const uint64_t grown = std::max<uint64_t>({2 * pieces.capacity(), pieces.size() + 1, 4});
        if (std::optional<RunError> e = memory_check(c, grown * 16)) return e;
        pieces.reserve(grown);
    }
    pieces.push_back(piece);
    return std::nullopt;
}

// The same, the common case (room left, no check due) without a call.
[[gnu::always_inline]] inline std::optional<RunError> push_piece(MethodCall& c, std::vector<std::string_view>& pieces,
                                                             std::string_view piece) {
    if (pieces.size() < pieces.capacity() && (pieces.size() & 1023) != 1023) [[likely]] {
        pieces.push_back(piece);
        return std::nullopt;
    }
    return push_piece_checked(c, pieces, piece);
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

// The optional parameters of split, rsplit and splitlines. A call by position alone (the usual
// one) holds its values as they come; a call with keywords, or with more values than the
// method takes, goes through the binder and its errors.
class OptionalArgs {
public:
    static std::expected<OptionalArgs, RunError> take(MethodCall& c, const NativeSignature& signature,
                                                      std::string_view name, size_t at_most) {
        OptionalArgs out;
        const bool by_position = c.args.is_empty() || std::holds_alternative<args::One>(c.args.form) ||
                                 std::holds_alternative<args::Two>(c.args.form);
        if (by_position && c.args.positional_count() <= at_most) {
            std::expected<HeapGuard<HeldValues>, RunError> held = positional_values(c, name);
            if (!held) return std::unexpected(std::move(held.error()));
            out.held_.emplace(std::move(*held));
            return out;
        }
        std::expected<HeapGuard<ArgSlots>, RunError> bound = bind_optional(c, signature, name, at_most);
        if (!bound) return std::unexpected(std::move(bound.error()));
        out.bound_.emplace(std::move(*bound));
        return out;
    }

    // The value of parameter `i`, or null when it was not given.
    const Value* operator[](size_t i) const {
        if (held_) return i < held_->get().size() ? &held_->get()[i] : nullptr;
        const std::optional<Value>& v = bound_->get().slot(i);
        return v ? &*v : nullptr;
    }

    // The binder's deferred error, taken after the parameters were converted.
    std::optional<RunError> take_error() { return bound_ ? bound_->get().take_error() : std::nullopt; }

private:
    std::optional<HeapGuard<HeldValues>> held_;
    std::optional<HeapGuard<ArgSlots>> bound_;
};

// The end of the run of characters from the character start `pos` that are whitespace
// (`spaces`) or that are not.
size_t run_end(std::string_view text, size_t pos, bool spaces) {
    const uint8_t same = spaces ? kAsciiSpace : kNotSpace;
    while (pos < text.size()) {
        const uint8_t kind = kWhitespaceByte[static_cast<unsigned char>(text[pos])];
        if (kind == same) {
            ++pos;
            continue;
        }
        if (kind != kMaybeSpace) return pos;
        size_t next = pos;
        if (is_python_whitespace(types::decode_utf8_valid(text, next)) != spaces) return pos;
        pos = next;
    }
    return pos;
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
    std::expected<OptionalArgs, RunError> given =
        OptionalArgs::take(c, from_right ? rsplit_signature : split_signature, name, 2);
    if (!given) return std::unexpected(std::move(given.error()));
    std::optional<std::string_view> sep;
    if (const Value* s = (*given)[0]; s && !s->is_none()) {
        std::expected<std::string_view, RunError> t = take_str_arg(c, *s);
        if (!t) return std::unexpected(std::move(t.error()));
        sep = *t;
    }
    int64_t maxsplit = -1;
    if (const Value* m = (*given)[1]) {
        std::expected<int64_t, RunError> n =
            py_index(*m, heap, interns_of(c), instance_index_hook(c.vm), [](const types::BigInt&) -> std::expected<int64_t, RunError> {
                return std::unexpected(RunError::exc(ExcType::OverflowError, "Python int too large to convert to C ssize_t"));
            });
        if (!n) return std::unexpected(std::move(n.error()));
        maxsplit = *n;
    }
    if (std::optional<RunError> e = given->take_error()) return std::unexpected(std::move(*e));
    if (sep && sep->empty()) return std::unexpected(RunError::exc(ExcType::ValueError, "empty separator"));
    const std::string_view text = c.self.as_str(interns_of(c));
    PieceVector scratch;
    std::vector<std::string_view>& pieces = scratch.get();
    uint64_t splits = 0;
    const bool limited = maxsplit >= 0;
    auto more = [&] { return !limited || splits < static_cast<uint64_t>(maxsplit); };
#define ORVIK_PUSH(piece) \
    if (std::optional<RunError> e = push_piece(c, pieces, (piece))) return std::unexpected(std::move(*e))
    if (sep && sep->size() == 1 && !from_right) {
        // One byte: the cuts are where memchr finds it.
        const char* base = text.data();
        const char byte = (*sep)[0];
        size_t start = 0;
        while (more()) {
            const void* hit = std::memchr(base + start, byte, text.size() - start);
            if (!hit) break;
            const auto at = static_cast<size_t>(static_cast<const char*>(hit) - base);
            ORVIK_PUSH(std::string_view(base + start, at - start));
            start = at + 1;
            ++splits;
        }
        ORVIK_PUSH(std::string_view(base + start, text.size() - start));
        return list_of_pieces(c, pieces);
    }
    if (sep && !from_right) {
        size_t start = 0;
        while (more()) {
            const size_t at = text_find(text.substr(start), *sep);
            if (at == std::string_view::npos) break;
            ORVIK_PUSH(text.substr(start, at));
            start += at + sep->size();
            ++splits;
        }
        ORVIK_PUSH(text.substr(start));
        return list_of_pieces(c, pieces);
    }
    if (sep) {
        // From the right: the rightmost occurrence first, without overlap.
        size_t end = text.size();
        while (more()) {
            const size_t at = text_rfind(text.substr(0, end), *sep);
            if (at == std::string_view::npos) break;
            ORVIK_PUSH(text.substr(at + sep->size(), end - at - sep->size()));
            end = at;
            ++splits;
        }
        ORVIK_PUSH(text.substr(0, end));
        std::reverse(pieces.begin(), pieces.end());
        return list_of_pieces(c, pieces);
    }
    if (!from_right || !limited) {
        size_t pos = 0;
        while (pos < text.size()) {
            pos = run_end(text, pos, true);
            if (pos >= text.size()) break;
            if (!more()) {
                // The rest as it stands, trailing whitespace included.
                ORVIK_PUSH(text.substr(pos));
                break;
            }
            const size_t start = pos;
            pos = run_end(text, pos, false);
            ORVIK_PUSH(text.substr(start, pos - start));
            ++splits;
        }
        return list_of_pieces(c, pieces);
    }
    // Whitespace from the right with a limit: the remainder keeps its leading whitespace.
    size_t end = text.size();
    size_t before = 0;
    while (end > 0) {
        while (end > 0 && whitespace_before(text, end, before)) end = before;
        if (end == 0) break;
        if (!more()) {
            ORVIK_PUSH(text.substr(0, end));
            break;
        }
        const size_t stop = end;
        while (end > 0 && !whitespace_before(text, end, before)) end = before;
        ORVIK_PUSH(text.substr(end, stop - end));
        ++splits;
    }
#undef ORVIK_PUSH
    std::reverse(pieces.begin(), pieces.end());
    return list_of_pieces(c, pieces);
}

MethodResult str_split(MethodCall& c) { return split_with(c, false); }
MethodResult str_rsplit(MethodCall& c) { return split_with(c, true); }

MethodResult str_splitlines(MethodCall& c) {
    static const NativeSignature signature =
        NativeSignature::make("splitlines", ArgErrorStyle::Builtin, {NativeParam::positional("keepends", false)});
    std::expected<OptionalArgs, RunError> given = OptionalArgs::take(c, signature, "splitlines", 1);
    if (!given) return std::unexpected(std::move(given.error()));
    if (std::optional<RunError> e = given->take_error()) return std::unexpected(std::move(*e));
    bool keep = false;
    if (const Value* k = (*given)[0]) {
        std::expected<bool, RunError> truth = value_truth(c.vm, *k);
        if (!truth) return std::unexpected(std::move(truth.error()));
        keep = *truth;
    }
    const std::string_view text = c.self.as_str(interns_of(c));
    PieceVector scratch;
    std::vector<std::string_view>& pieces = scratch.get();
    size_t start = 0, pos = 0;
    // The bytes that can begin a line boundary: 0x0A-0x0D, 0x1C-0x1E, and the lead bytes of
    // U+0085 (0xC2) and of U+2028 and U+2029 (0xE2).
    static constexpr std::array<bool, 256> kMayBreak = [] {
        std::array<bool, 256> t{};
        for (unsigned b : {0x0Au, 0x0Bu, 0x0Cu, 0x0Du, 0x1Cu, 0x1Du, 0x1Eu, 0xC2u, 0xE2u}) t[b] = true;
        return t;
    }();
    const size_t n = text.size();
    while (pos < n) {
        if (!kMayBreak[static_cast<unsigned char>(text[pos])]) {
            ++pos;
            continue;
        }
        const size_t at = pos;
        const char32_t ch = types::decode_utf8_valid(text, pos);
        const bool brk = ch == '\n' || ch == '\r' || ch == 0x0B || ch == 0x0C || ch == 0x1C || ch == 0x1D || ch == 0x1E ||
                         ch == 0x85 || ch == 0x2028 || ch == 0x2029;
        if (!brk) continue;
        if (ch == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
        if (std::optional<RunError> e = push_piece(c, pieces, text.substr(start, (keep ? pos : at) - start)))
            return std::unexpected(std::move(*e));
        start = pos;
    }
    if (start < text.size())
        if (std::optional<RunError> e = push_piece(c, pieces, text.substr(start))) return std::unexpected(std::move(*e));
    return list_of_pieces(c, pieces);
}

// ---- replace ----------------------------------------------------------------------------------

// An ASCII receiver with ASCII put in stays ASCII.
AsciiHint replaced_hint(MethodCall& c, std::string_view new_text) {
    return c.self.is_ascii(interns_of(c)) && text_is_ascii(new_text) ? AsciiHint::Yes : AsciiHint::Compute;
}

MethodResult str_replace(MethodCall& c) {
    Heap& heap = heap_of(c);
    std::expected<HeapGuard<HeldValues>, RunError> args = positional_values(c, "replace");
    if (!args) return std::unexpected(std::move(args.error()));
    const HeldValues& values = args->get();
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
    if (!old_text->empty() && old_text->size() == new_text->size()) {
        // The same length: a copy of the text with the occurrences overwritten in place.
        const size_t m = old_text->size();
        size_t found = text_find(text, *old_text);
        if (found == std::string_view::npos || limit == 0) return copy_of_self(c);
        if (text.size() > ResourceTracker::kLargeResultThreshold)
            if (std::optional<RunError> e = memory_check(c, text.size())) return std::unexpected(std::move(*e));
        std::string out(text);
        if (m == 1 && limit >= text.size()) {
            // One ASCII byte for another, everywhere: one pass over the copy.
            const char from = (*old_text)[0], to = (*new_text)[0];
            // A select rather than a branch: the loop is vectorized, and frequent bytes cost no
            // mispredicted jumps.
            for (char& ch : out) ch = ch == from ? to : ch;
            return text_result(c.vm, std::move(out), replaced_hint(c, *new_text));
        }
        for (uint64_t done = 0; found != std::string_view::npos && done < limit; ++done) {
            if ((done & 1023) == 1023)
                if (std::optional<RunError> e = time_check(c)) return std::unexpected(std::move(*e));
            std::memcpy(out.data() + found, new_text->data(), m);
            const size_t next = found + m;
            const size_t rest = text_find(text.substr(next), *old_text);
            found = rest == std::string_view::npos ? rest : next + rest;
        }
        return text_result(c.vm, std::move(out), replaced_hint(c, *new_text));
    }
    // Where the old text occurs (an empty old text: before every character and at the end).
    std::vector<size_t> at;
    auto note = [&](size_t p) -> std::optional<RunError> {
        if ((at.size() & 63) == 63)
            if (std::optional<RunError> e = time_check(c)) return e;
        if (at.size() == at.capacity())
            if (std::optional<RunError> e = memory_check(c, std::max<uint64_t>(at.capacity(), 4) * sizeof(size_t))) return e;
        at.push_back(p);
        return std::nullopt;
    };
    if (old_text->empty()) {
        size_t pos = 0;
        while (at.size() < limit) {
            if (std::optional<RunError> e = note(pos)) return std::unexpected(std::move(*e));
            if (pos >= text.size()) break;
            types::decode_utf8_valid(text, pos);
        }
    } else {
        size_t pos = 0;
        while (at.size() < limit) {
            const size_t found = text_find(text.substr(pos), *old_text);
            if (found == std::string_view::npos) break;
            if (std::optional<RunError> e = note(pos + found)) return std::unexpected(std::move(*e));
            pos += found + old_text->size();
        }
    }
    if (at.empty()) return copy_of_self(c);
    uint64_t total = text.size() - at.size() * old_text->size();
    uint64_t added = 0;
    if (__builtin_mul_overflow(static_cast<uint64_t>(at.size()), new_text->size(), &added) ||
        __builtin_add_overflow(total, added, &total))
        return std::unexpected(RunError::exc(ExcType::OverflowError, "replace string is too long"));
    if (total > ResourceTracker::kLargeResultThreshold)
        if (std::optional<RunError> e = memory_check(c, total)) return std::unexpected(std::move(*e));
    std::string out;
    const size_t old_size = old_text->size();
    const size_t new_size = new_text->size();
    out.resize_and_overwrite(total, [&](char* w, size_t) {
        size_t pos = 0;
        for (size_t a : at) {
            std::memcpy(w, text.data() + pos, a - pos);
            w += a - pos;
            if (new_size == 1) *w = (*new_text)[0];
            else std::memcpy(w, new_text->data(), new_size);
            w += new_size;
            pos = a + old_size;
        }
        std::memcpy(w, text.data() + pos, text.size() - pos);
        return total;
    });
    return text_result(c.vm, std::move(out), replaced_hint(c, *new_text));
}

// ---- expandtabs and encode ---------------------------------------------------------------------

MethodResult str_expandtabs(MethodCall& c) {
    Heap& heap = heap_of(c);
    static const NativeSignature signature =
        NativeSignature::make("expandtabs", ArgErrorStyle::Builtin, {NativeParam::positional("tabsize", false)});
    std::expected<HeapGuard<ArgSlots>, RunError> bound = bind_optional(c, signature, "expandtabs", 1);
    if (!bound) return std::unexpected(std::move(bound.error()));
    if (std::optional<RunError> e = bound->get().take_error()) return std::unexpected(std::move(*e));
    int64_t tabsize = 8;
    if (const std::optional<Value>& t = bound->get().slot(0)) {
        std::expected<int64_t, RunError> n = py_index_saturating(*t, heap, interns_of(c), instance_index_hook(c.vm));
        if (!n) return std::unexpected(std::move(n.error()));
        if (*n > INT32_MAX || *n < INT32_MIN) return std::unexpected(overflow_error_c_int());
        tabsize = std::max<int64_t>(*n, 0);
    }
    const std::string_view text = c.self.as_str(interns_of(c));
    std::expected<LimitedTextBuffer, ResourceError> buffer = LimitedTextBuffer::with_capacity(text.size(), heap.tracker());
    if (!buffer) return std::unexpected(resource_error_into_exception(buffer.error()));
    uint64_t column = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t at = pos;
        const char32_t ch = types::decode_utf8_valid(text, pos);
        if (ch == '\t') {
            if (tabsize == 0) continue;
            const uint64_t n = static_cast<uint64_t>(tabsize) - column % static_cast<uint64_t>(tabsize);
            if (std::optional<ResourceError> e = buffer->fill(' ', n)) return std::unexpected(resource_error_into_exception(*e));
            column += n;
            continue;
        }
        if (std::optional<ResourceError> e = buffer->push_str(text.substr(at, pos - at)))
            return std::unexpected(resource_error_into_exception(*e));
        column = ch == '\n' || ch == '\r' ? 0 : column + 1;
    }
    std::expected<std::string, RunError> out = std::move(*buffer).finish();
    if (!out) return std::unexpected(std::move(out.error()));
    return text_result(c.vm, std::move(*out));
}

MethodResult str_encode(MethodCall& c) {
    Heap& heap = heap_of(c);
    static const NativeSignature signature = NativeSignature::make(
        "encode", ArgErrorStyle::Builtin, {NativeParam::positional("encoding", false), NativeParam::positional("errors", false)});
    std::expected<HeapGuard<ArgSlots>, RunError> bound = bind_optional(c, signature, "encode", 2);
    if (!bound) return std::unexpected(std::move(bound.error()));
    if (std::optional<RunError> e = bound->get().take_error()) return std::unexpected(std::move(*e));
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
    std::optional<CodecChoice> codec = lookup_encoding(texts[0]);
    if (!codec) return std::unexpected(unknown_encoding_error(texts[0]));
    std::expected<std::string, RunError> bytes = encode_str(*codec, c.self.as_str(interns_of(c)), texts[1], heap.tracker());
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return heap.allocate_value(Bytes{std::move(*bytes), 0});
}

// ---- case mapping and classification ----------------------------------------------------------

MethodResult case_result(MethodCall& c, CaseOp op) {
    const std::string_view text = c.self.as_str(interns_of(c));
    if (text.size() <= 64 && c.self.is_ascii(interns_of(c))) {
        // A short ASCII text: mapped byte for byte on the stack.
        char mapped[64];
        ascii_text_case(op, text.data(), mapped, text.size());
        return str_value_from_slice(std::string_view(mapped, text.size()), heap_of(c), AsciiHint::Yes);
    }
    std::expected<std::string, ResourceError> out = text_case(op, c.self.as_str(interns_of(c)), &heap_of(c).tracker());
    if (!out) return std::unexpected(resource_error_into_exception(out.error()));
    return text_result(c.vm, std::move(*out));
}

MethodResult str_upper(MethodCall& c) { return case_result(c, CaseOp::Upper); }
MethodResult str_lower(MethodCall& c) { return case_result(c, CaseOp::Lower); }
MethodResult str_casefold(MethodCall& c) { return case_result(c, CaseOp::Casefold); }
MethodResult str_swapcase(MethodCall& c) { return case_result(c, CaseOp::Swapcase); }
MethodResult str_capitalize(MethodCall& c) { return case_result(c, CaseOp::Capitalize); }
MethodResult str_title(MethodCall& c) { return case_result(c, CaseOp::Title); }

template <bool (*Pred)(std::string_view)>
MethodResult predicate(MethodCall& c) {
    return Value::boolean(Pred(c.self.as_str(interns_of(c))));
}

MethodResult str_isascii(MethodCall& c) { return Value::boolean(c.self.is_ascii(interns_of(c))); }
MethodResult str_isalnum(MethodCall& c) { return predicate<text_isalnum>(c); }
MethodResult str_isalpha(MethodCall& c) { return predicate<text_isalpha>(c); }
MethodResult str_isdecimal(MethodCall& c) { return predicate<text_isdecimal>(c); }
MethodResult str_isdigit(MethodCall& c) { return predicate<text_isdigit>(c); }
MethodResult str_isnumeric(MethodCall& c) { return predicate<text_isnumeric>(c); }
MethodResult str_isspace(MethodCall& c) { return predicate<text_isspace>(c); }
MethodResult str_isprintable(MethodCall& c) { return predicate<text_isprintable>(c); }
MethodResult str_islower(MethodCall& c) { return predicate<text_islower>(c); }
MethodResult str_isupper(MethodCall& c) { return predicate<text_isupper>(c); }
MethodResult str_istitle(MethodCall& c) { return predicate<text_istitle>(c); }
MethodResult str_isidentifier(MethodCall& c) { return predicate<text_isidentifier>(c); }

ucd::GeneralCategory ucd_category(char32_t ch) { return ucd::latest().general_category(ch); }
using Cat = ucd::GeneralCategory;

// ---- str.format -------------------------------------------------------------------------------

// A field index or key of decimal digits (any script's): its value; nothing when the text is not
// all digits; ValueError past 63 bits.
std::expected<std::optional<int64_t>, RunError> parse_decimal_index(std::string_view text) {
    if (text.empty()) return std::optional<int64_t>();
    int64_t value = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const char32_t ch = types::decode_utf8_valid(text, pos);
        if (ucd_category(ch) != Cat::Nd) return std::optional<int64_t>();
        // The digit's value: its distance from the start of its run of decimal digits.
        char32_t zero = ch;
        while (zero > 0 && ucd_category(zero - 1) == Cat::Nd) --zero;
        const int64_t digit = static_cast<int64_t>((ch - zero) % 10);
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, digit, &value))
            return std::unexpected(RunError::exc(ExcType::ValueError, "Too many decimal digits in format string"));
    }
    return std::optional<int64_t>(value);
}

// One str.format call: its arguments, the numbering state and the output.
class FormatRun {
public:
    FormatRun(MethodCall& c, std::vector<Value>& positional, std::vector<std::pair<Value, Value>>& keywords)
        : c_(c), positional_(positional), keywords_(keywords) {}

    std::expected<std::string, RunError> render(std::string_view source, int depth) {
        std::string local;
        std::string& out = depth == 2 ? out_text_ : local;
        size_t start = 0;
        size_t i = 0;
        auto flush = [&](size_t end) -> std::optional<RunError> { return push(out, source.substr(start, end - start)); };
        while (true) {
            if (i >= source.size()) {
                if (std::optional<RunError> e = flush(source.size())) return std::unexpected(std::move(*e));
                return depth == 2 ? std::move(out_text_) : std::move(local);
            }
            if ((i & 63) == 63)
                if (std::optional<RunError> e = time_check(c_)) return std::unexpected(std::move(*e));
            const char ch = source[i];
            if (ch == '}') {
                if (std::optional<RunError> e = flush(i)) return std::unexpected(std::move(*e));
                if (i + 1 < source.size() && source[i + 1] == '}') {
                    if (std::optional<RunError> e = push(out, "}")) return std::unexpected(std::move(*e));
                    i += 2;
                    start = i;
                    continue;
                }
                return fail("Single '}' encountered in format string");
            }
            if (ch != '{') {
                ++i;
                continue;
            }
            if (std::optional<RunError> e = flush(i)) return std::unexpected(std::move(*e));
            if (i + 1 >= source.size()) return fail("Single '{' encountered in format string");
            if (source[i + 1] == '{') {
                if (std::optional<RunError> e = push(out, "{")) return std::unexpected(std::move(*e));
                i += 2;
                start = i;
                continue;
            }
            std::expected<size_t, RunError> end = field(source, i + 1, depth, out);
            if (!end) return std::unexpected(std::move(end.error()));
            i = *end;
            start = i;
        }
    }

private:
    static std::unexpected<RunError> fail(std::string_view message) {
        return std::unexpected(RunError::exc(ExcType::ValueError, std::string(message)));
    }

    std::optional<RunError> push(std::string& out, std::string_view text) {
        if (out.size() + text.size() > out.capacity()) {
            const uint64_t grown = std::max<uint64_t>(2 * out.capacity(), out.size() + text.size());
            // The old buffer lives while it is copied: the whole new buffer is checked.
            if (std::optional<RunError> e = memory_check(c_, grown)) return e;
            reserve_exact(out, grown);
        }
        out.append(text);
        return std::nullopt;
    }

    // One replacement field starting after its '{'; the position after its closing '}'.
    std::expected<size_t, RunError> field(std::string_view source, size_t begin, int depth, std::string& out) {
        size_t k = begin;
        bool bracket = false;
        for (;; ++k) {
            if (k >= source.size()) return fail("expected '}' before end of string");
            const char b = source[k];
            if (b == '[') bracket = true;
            else if (b == ']') bracket = false;
            else if (!bracket) {
                if (b == '{') return fail("unexpected '{' in field name");
                if (b == '}' || b == ':' || b == '!') break;
            }
        }
        const std::string_view name = source.substr(begin, k - begin);
        std::optional<char32_t> conversion;
        if (source[k] == '!') {
            if (k + 1 >= source.size()) return fail("end of string while looking for conversion specifier");
            size_t after = k + 1;
            conversion = types::decode_utf8_valid(source, after);
            if (after >= source.size()) return fail("unmatched '{' in format spec");
            if (source[after] != ':' && source[after] != '}') return fail("expected ':' after conversion specifier");
            k = after;
        }
        std::optional<std::string_view> spec;
        bool nested = false;
        size_t end;
        if (source[k] == ':') {
            const size_t spec_start = k + 1;
            if (spec_start >= source.size()) return fail("unmatched '{' in format spec");
            size_t j = spec_start;
            int count = 0;
            for (;; ++j) {
                if (j >= source.size()) return fail("unmatched '{' in format spec");
                if (source[j] == '{') {
                    ++count;
                    nested = true;
                } else if (source[j] == '}') {
                    if (count == 0) break;
                    --count;
                }
            }
            spec = source.substr(spec_start, j - spec_start);
            end = j + 1;
        } else {
            end = k + 1;
        }
        std::expected<Value, RunError> object = resolve_field(name);
        if (!object) return std::unexpected(std::move(object.error()));
        HeapGuard<Value> held(*object, heap_of(c_));
        ConversionKind kind = ConversionKind::None;
        if (conversion && *conversion != 0) {
            if (*conversion == 'r') kind = ConversionKind::Repr;
            else if (*conversion == 's') kind = ConversionKind::Str;
            else if (*conversion == 'a') kind = ConversionKind::Ascii;
            else {
                const std::string shown = *conversion >= 33 && *conversion <= 126
                                              ? std::string(1, static_cast<char>(*conversion))
                                              : fmt::format("\\x{:x}", static_cast<uint32_t>(*conversion));
                return fail(fmt::format("Unknown conversion specifier {}", shown));
            }
        }
        std::string expanded;
        if (spec && nested) {
            if (depth < 2) return fail("Max string recursion exceeded");
            std::expected<std::string, RunError> inner = render(*spec, 1);
            if (!inner) return std::unexpected(std::move(inner.error()));
            expanded = std::move(*inner);
            spec = expanded;
        }
        std::expected<std::string, RunError> text = format_with_spec(c_.vm, held.get(), kind, spec);
        if (!text) return std::unexpected(std::move(text.error()));
        if (std::optional<RunError> e = push(out, *text)) return std::unexpected(std::move(*e));
        return end;
    }

    std::expected<Value, RunError> positional_arg(uint64_t index) {
        if (index >= positional_.size())
            return std::unexpected(RunError::exc(
                ExcType::IndexError, fmt::format("Replacement index {} out of range for positional args tuple", index)));
        return clone_value(positional_[index], heap_of(c_));
    }

    std::expected<Value, RunError> resolve_field(std::string_view name) {
        Heap& heap = heap_of(c_);
        size_t pos = std::min(name.find_first_of(".["), name.size());
        const std::string_view first = name.substr(0, pos);
        std::expected<Value, RunError> object = [&]() -> std::expected<Value, RunError> {
            if (first.empty()) {
                if (mode_ == Mode::Manual)
                    return fail("cannot switch from manual field specification to automatic field numbering");
                mode_ = Mode::Automatic;
                return positional_arg(next_++);
            }
            std::expected<std::optional<int64_t>, RunError> number = parse_decimal_index(first);
            if (!number) return std::unexpected(std::move(number.error()));
            if (*number) {
                if (mode_ == Mode::Automatic)
                    return fail("cannot switch from automatic field numbering to manual field specification");
                mode_ = Mode::Manual;
                return positional_arg(static_cast<uint64_t>(**number));
            }
            for (size_t i = 0; i < keywords_.size(); ++i) {
                if ((i & 63) == 63)
                    if (std::optional<RunError> e = time_check(c_)) return std::unexpected(std::move(*e));
                if (text_of(c_, keywords_[i].first) == first) return clone_value(keywords_[i].second, heap);
            }
            // The KeyError shows the key as repr() writes it.
            HeapGuard<Value> key(str_value_from_slice(first, heap), heap);
            std::expected<std::string, RunError> shown = py_repr_text(c_.vm, key.get());
            if (!shown) return std::unexpected(std::move(shown.error()));
            return std::unexpected(RunError::exc(ExcType::KeyError, std::move(*shown)));
        }();
        if (!object) return object;
        Value current = *object;
        for (size_t component = 0; pos < name.size(); ++component) {
            HeapGuard<Value> held(current, heap);
            if ((component & 63) == 63)
                if (std::optional<RunError> e = time_check(c_)) return std::unexpected(std::move(*e));
            if (name[pos] == '[') {
                const size_t close = name.find(']', pos + 1);
                if (close == std::string_view::npos) return fail("expected '}' before end of string");
                const std::string_view key_text = name.substr(pos + 1, close - pos - 1);
                if (key_text.empty()) return fail("Empty attribute in format string");
                std::expected<std::optional<int64_t>, RunError> number = parse_decimal_index(key_text);
                if (!number) return std::unexpected(std::move(number.error()));
                HeapGuard<Value> key(*number ? Value::integer(**number) : str_value_from_slice(key_text, heap), heap);
                std::expected<Value, RunError> item = py_getitem(c_.vm, held.get(), key.get());
                if (!item) return item;
                current = *item;
                pos = close + 1;
                if (pos < name.size() && name[pos] != '.' && name[pos] != '[') {
                    heap.release(current);
                    return fail("Only '.' or '[' may follow ']' in format field specifier");
                }
            } else if (name[pos] == '.') {
                const size_t end = std::min(name.find_first_of(".[", pos + 1), name.size());
                const std::string_view attribute = name.substr(pos + 1, end - pos - 1);
                if (attribute.empty()) return fail("Empty attribute in format string");
                std::expected<Value, RunError> value = py_getattr(c_.vm, held.get(), c_.vm.interns.intern(attribute));
                if (!value) return value;
                current = *value;
                pos = end;
            } else {
                return fail("expected '}' before end of string");
            }
        }
        return current;
    }

    enum class Mode : uint8_t { Unset, Automatic, Manual };

    MethodCall& c_;
    std::vector<Value>& positional_;
    std::vector<std::pair<Value, Value>>& keywords_;
    std::string out_text_;
    Mode mode_ = Mode::Unset;
    uint64_t next_ = 0;
};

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
    std::expected<std::string, RunError> copy = copy_text_limited(c.self.as_str(interns_of(c)), heap.tracker());
    if (!copy) return std::unexpected(std::move(copy.error()));
    FormatRun run(c, held_positional.get(), keywords.get());
    std::expected<std::string, RunError> result = run.render(*copy, 2);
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
    // The entries by static-string id.
    static const std::array<const MethodEntry*, kStaticStringCount> kById = [] {
        std::array<const MethodEntry*, kStaticStringCount> table{};
        for (const MethodEntry& m : kMethods) table[m.id] = &m;
        return table;
    }();
    return id < kStaticStringCount ? kById[id] : nullptr;
}

}  // namespace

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
            if (args.is_empty()) break;
            if (std::expected<void, RunError> r = std::move(args).check_no_args(fmt::format("str.{}", method->name), vm.heap); !r)
                return std::unexpected(std::move(r.error()));
            break;
        }
        case ArgRule::One: {
            if (auto* one = std::get_if<args::One>(&args.form)) {
                call.one = one->a;
                args.form = args::Empty{};
                break;
            }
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
    return method->fn(call);
}

}  // namespace orvik

#undef ORVIK_STR_METHODS
