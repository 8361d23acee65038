#include "orvik/strings/bytes_methods.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>

#include "orvik/args/arg_errors.h"
#include "orvik/args/bind_native.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/iteration.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/numbers/index_conversion.h"
#include "orvik/objects/traits.h"
#include "orvik/operators/operators.h"
#include "orvik/runtime/resource.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/strings/codecs.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik_types/unicode.h"

namespace orvik {

namespace {

using MethodResult = std::expected<Value, RunError>;

constexpr size_t kWindow = 65'536;

RunError resource(const ResourceError& e) { return resource_error_into_exception(e); }

std::optional<RunError> check_large(Heap& heap, uint64_t size) {
    if (size <= ResourceTracker::kLargeResultThreshold) return std::nullopt;
    if (std::optional<ResourceError> e = heap.tracker().check_large_result(size)) return resource(*e);
    return std::nullopt;
}

MethodResult new_bytes(VM& vm, std::string_view bytes) { return bytes_value_from_vec(std::string(bytes), vm.heap); }

// ---- argument coercion ------------------------------------------------------------------------

std::string type_name(VM& vm, const Value& v) { return py_type_name(v, vm.heap, vm.interns); }

// The bytes of a bytes argument; TypeError "a bytes-like object is required, not 'str'" for a str,
// "a bytes-like object is required" for anything else.
std::expected<std::string_view, RunError> coerce_bytes_arg(VM& vm, const Value& v) {
    if (std::optional<std::string_view> b = bytes_operand_text(vm, v)) return *b;
    if (str_value_text(v, vm.heap, vm.interns)) return std::unexpected(type_error("a bytes-like object is required, not 'str'"));
    return std::unexpected(type_error("a bytes-like object is required"));
}

// The same with the type named for every other value (maketrans, translate).
std::expected<std::string_view, RunError> expect_bytes_arg(VM& vm, const Value& v) {
    if (std::optional<std::string_view> b = bytes_operand_text(vm, v)) return *b;
    return std::unexpected(type_error(fmt::format("a bytes-like object is required, not '{}'", type_name(vm, v))));
}

// The arguments a method keeps while it runs: released together when it returns.
struct Held {
    Heap& heap;
    std::vector<Value> values;
    ~Held() {
        for (const Value& v : values) heap.release(v);
    }
    size_t size() const { return values.size(); }
    const Value& operator[](size_t i) const { return values[i]; }
};

// The positional values of a method that takes no keywords.
std::expected<std::unique_ptr<Held>, RunError> positional(VM& vm, ArgValues&& args, std::string_view name) {
    std::expected<PositionalArgs, RunError> p = std::move(args).positional_only(name, vm.heap);
    if (!p) return std::unexpected(std::move(p.error()));
    auto held = std::make_unique<Held>(Held{vm.heap, {}});
    while (!p->empty()) held->values.push_back(p->take());
    return held;
}

// The values of a method bound by the keyword-capable binder, absent ones as `absent()`.
std::expected<std::unique_ptr<Held>, RunError> bound(VM& vm, ArgValues&& args, const NativeSignature& signature) {
    if (const size_t count = args.positional_count(); count > signature.params.size()) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error_takes_at_most(signature.name, signature.params.size(), count, false));
    }
    std::expected<NativeArgValues, RunError> b = bind_native_values(signature, std::move(args), vm);
    if (!b) return std::unexpected(std::move(b.error()));
    auto held = std::make_unique<Held>(Held{vm.heap, {}});
    for (size_t i = 0; i < signature.params.size(); ++i) held->values.push_back((*b)[i].value_or(Value::absent()));
    return held;
}

bool given(const Value& v) { return !v.is_absent(); }

std::expected<int64_t, RunError> ssize_arg(VM& vm, const Value& v) {
    static const IndexOverflowFn too_big = [](const types::BigInt&) -> std::expected<int64_t, RunError> {
        return std::unexpected(overflow_error_ssize_t());
    };
    return py_index(v, vm.heap, vm.interns, instance_index_hook(vm), too_big);
}

// A start or end bound: None, or anything with an index.
std::expected<std::optional<int64_t>, RunError> search_bound(VM& vm, const Value& v) {
    if (v.is_none()) return std::optional<int64_t>();
    std::expected<std::optional<Value>, RunError> index = py_index_impl(v, vm.heap, instance_index_hook(vm));
    if (!index) return std::unexpected(std::move(index.error()));
    if (!*index) return std::unexpected(type_error("slice indices must be integers or None or have an __index__ method"));
    HeapGuard<Value> value(**index, vm.heap);
    return py_index_saturating(value.get(), vm.heap, vm.interns, instance_index_hook(vm));
}

struct Range {
    size_t start = 0;
    size_t end = 0;
    bool valid = true;
};

// start and end (positions `first` and `first + 1` when given) against a receiver of `len` bytes.
std::expected<Range, RunError> search_range(VM& vm, const Held& args, size_t first, size_t len) {
    const auto n = static_cast<int64_t>(len);
    int64_t start = 0, end = n;
    if (args.size() > first) {
        std::expected<std::optional<int64_t>, RunError> s = search_bound(vm, args[first]);
        if (!s) return std::unexpected(std::move(s.error()));
        if (*s) start = **s < 0 ? std::max<int64_t>(**s + n, 0) : **s;
    }
    if (args.size() > first + 1) {
        std::expected<std::optional<int64_t>, RunError> e = search_bound(vm, args[first + 1]);
        if (!e) return std::unexpected(std::move(e.error()));
        if (*e) end = **e < 0 ? std::max<int64_t>(**e + n, 0) : std::min(**e, n);
    }
    if (end < start) return Range{0, 0, false};
    return Range{static_cast<size_t>(start), static_cast<size_t>(end), true};
}

std::optional<RunError> arity(std::string_view name, size_t count, size_t min, size_t max) {
    if (count < min) return type_error_at_least_args(name, min, count);
    if (count > max) return type_error_at_most_args(name, max, count);
    return std::nullopt;
}

// ---- the method record ------------------------------------------------------------------------

struct MethodCall {
    VM& vm;
    std::string_view self;
    ArgValues args;
    std::string_view name;  // "bytes.find"
};

Heap& heap_of(MethodCall& c) { return c.vm.heap; }

// ---- search and count -------------------------------------------------------------------------

enum class Search : uint8_t { Find, RFind, Index, RIndex, Count };

MethodResult search(MethodCall& c, Search kind) {
    std::expected<std::unique_ptr<Held>, RunError> args = positional(c.vm, std::move(c.args), c.name);
    if (!args) return std::unexpected(std::move(args.error()));
    const Held& a = **args;
    if (std::optional<RunError> e = arity(c.name, a.size(), 1, 3)) return std::unexpected(std::move(*e));
    std::expected<Range, RunError> range = search_range(c.vm, a, 1, c.self.size());
    if (!range) return std::unexpected(std::move(range.error()));
    std::expected<std::string_view, RunError> sub = coerce_bytes_arg(c.vm, a[0]);
    if (!sub) return std::unexpected(std::move(sub.error()));
    const bool reverse = kind == Search::RFind || kind == Search::RIndex;
    const bool raises = kind == Search::Index || kind == Search::RIndex;
    auto absent = [&]() -> MethodResult {
        if (kind == Search::Count) return Value::integer(0);
        if (raises) return std::unexpected(value_error("subsection not found"));
        return Value::integer(-1);
    };
    if (!range->valid) return absent();
    if (sub->empty()) {
        if (kind == Search::Count) return Value::integer(static_cast<int64_t>(range->end - range->start + 1));
        return Value::integer(static_cast<int64_t>(reverse ? range->end : range->start));
    }
    const std::string_view window = c.self.substr(range->start, range->end - range->start);
    ResourceTracker& tracker = heap_of(c).tracker();
    if (kind == Search::Count) {
        std::expected<uint64_t, RunError> n = bytes_count(window, *sub, tracker);
        if (!n) return std::unexpected(std::move(n.error()));
        return Value::integer(static_cast<int64_t>(*n));
    }
    std::expected<std::optional<size_t>, RunError> at =
        reverse ? bytes_rfind(window, *sub, tracker) : bytes_find(window, *sub, tracker);
    if (!at) return std::unexpected(std::move(at.error()));
    if (!*at) return absent();
    return Value::integer(static_cast<int64_t>(range->start + **at));
}

MethodResult bytes_find_m(MethodCall& c) { return search(c, Search::Find); }
MethodResult bytes_rfind_m(MethodCall& c) { return search(c, Search::RFind); }
MethodResult bytes_index_m(MethodCall& c) { return search(c, Search::Index); }
MethodResult bytes_rindex_m(MethodCall& c) { return search(c, Search::RIndex); }
MethodResult bytes_count_m(MethodCall& c) { return search(c, Search::Count); }

// ---- affixes and partition --------------------------------------------------------------------

MethodResult affix(MethodCall& c, bool suffix) {
    std::expected<std::unique_ptr<Held>, RunError> args = positional(c.vm, std::move(c.args), c.name);
    if (!args) return std::unexpected(std::move(args.error()));
    const Held& a = **args;
    if (std::optional<RunError> e = arity(c.name, a.size(), 1, 3)) return std::unexpected(std::move(*e));
    const std::string_view short_name = c.name.substr(std::string_view("bytes.").size());
    std::vector<std::string_view> affixes;
    const Value& first = a[0];
    if (std::optional<std::string_view> b = bytes_operand_text(c.vm, first)) {
        affixes.push_back(*b);
    } else if (first.is_ref() && first.entry()->kind() == HeapKind::Tuple) {
        const std::span<const Value> items = first.entry()->data<Tuple>().items();
        for (size_t i = 0; i < items.size(); ++i) {
            std::optional<std::string_view> b2 = bytes_operand_text(c.vm, items[i]);
            if (!b2)
                return std::unexpected(type_error(
                    fmt::format("{} first arg must be bytes or a tuple of bytes, not tuple containing {} at index {}",
                                short_name, type_name(c.vm, items[i]), i)));
            affixes.push_back(*b2);
        }
    } else {
        return std::unexpected(type_error(fmt::format("{} first arg must be bytes or a tuple of bytes, not {}", short_name,
                                                      type_name(c.vm, first))));
    }
    std::expected<Range, RunError> range = search_range(c.vm, a, 1, c.self.size());
    if (!range) return std::unexpected(std::move(range.error()));
    if (!range->valid) return Value::boolean(false);
    const std::string_view window = c.self.substr(range->start, range->end - range->start);
    for (std::string_view x : affixes)
        if (suffix ? window.ends_with(x) : window.starts_with(x)) return Value::boolean(true);
    return Value::boolean(false);
}

MethodResult bytes_startswith(MethodCall& c) { return affix(c, false); }
MethodResult bytes_endswith(MethodCall& c) { return affix(c, true); }

// The one positional argument of removeprefix, removesuffix, partition, rpartition and zfill.
std::expected<std::unique_ptr<Held>, RunError> exactly_one(MethodCall& c) {
    if (c.args.has_keywords() || c.args.positional_count() != 1) {
        const size_t count = c.args.positional_count();
        drop_with_heap(std::move(c.args), heap_of(c));
        return std::unexpected(type_error_arg_count(c.name, 1, count));
    }
    return positional(c.vm, std::move(c.args), c.name);
}

MethodResult remove_affix(MethodCall& c, bool suffix) {
    std::expected<std::unique_ptr<Held>, RunError> args = exactly_one(c);
    if (!args) return std::unexpected(std::move(args.error()));
    std::expected<std::string_view, RunError> x = coerce_bytes_arg(c.vm, (**args)[0]);
    if (!x) return std::unexpected(std::move(x.error()));
    std::string_view rest = c.self;
    if (!suffix && rest.starts_with(*x)) rest.remove_prefix(x->size());
    else if (suffix && rest.ends_with(*x)) rest.remove_suffix(x->size());
    return new_bytes(c.vm, rest);
}

MethodResult bytes_removeprefix(MethodCall& c) { return remove_affix(c, false); }
MethodResult bytes_removesuffix(MethodCall& c) { return remove_affix(c, true); }

MethodResult partition(MethodCall& c, bool from_right) {
    std::expected<std::unique_ptr<Held>, RunError> args = exactly_one(c);
    if (!args) return std::unexpected(std::move(args.error()));
    std::expected<std::string_view, RunError> sep = coerce_bytes_arg(c.vm, (**args)[0]);
    if (!sep) return std::unexpected(std::move(sep.error()));
    if (sep->empty()) return std::unexpected(value_error("empty separator"));
    ResourceTracker& tracker = heap_of(c).tracker();
    std::expected<std::optional<size_t>, RunError> at =
        from_right ? bytes_rfind(c.self, *sep, tracker) : bytes_find(c.self, *sep, tracker);
    if (!at) return std::unexpected(std::move(at.error()));
    std::string_view parts[3];
    if (*at) {
        parts[0] = c.self.substr(0, **at);
        parts[1] = *sep;
        parts[2] = c.self.substr(**at + sep->size());
    } else {
        parts[from_right ? 2 : 0] = c.self;
    }
    Value items[3];
    for (size_t i = 0; i < 3; ++i) items[i] = bytes_value_from_vec(std::string(parts[i]), heap_of(c));
    return allocate_tuple(items, heap_of(c));
}

MethodResult bytes_partition(MethodCall& c) { return partition(c, false); }
MethodResult bytes_rpartition(MethodCall& c) { return partition(c, true); }

// ---- justify, zfill, strip --------------------------------------------------------------------

enum class Justify : uint8_t { Left, Right, Center };

MethodResult justify(MethodCall& c, Justify how) {
    std::expected<std::unique_ptr<Held>, RunError> args = positional(c.vm, std::move(c.args), c.name);
    if (!args) return std::unexpected(std::move(args.error()));
    const Held& a = **args;
    if (std::optional<RunError> e = arity(c.name, a.size(), 1, 2)) return std::unexpected(std::move(*e));
    std::expected<int64_t, RunError> width = ssize_arg(c.vm, a[0]);
    if (!width) return std::unexpected(std::move(width.error()));
    char fill = ' ';
    if (a.size() > 1) {
        std::expected<std::string_view, RunError> f = coerce_bytes_arg(c.vm, a[1]);
        if (!f) return std::unexpected(std::move(f.error()));
        if (f->size() != 1)
            return std::unexpected(type_error(
                fmt::format("{}() argument 2 must be a byte string of length 1, not bytes of length {}", c.name, f->size())));
        fill = (*f)[0];
    }
    const size_t n = c.self.size();
    const uint64_t w = static_cast<uint64_t>(std::max<int64_t>(*width, 0));
    if (n >= w) return new_bytes(c.vm, c.self);
    if (std::optional<RunError> e = check_large(heap_of(c), w)) return std::unexpected(std::move(*e));
    const size_t m = w - n;
    size_t left = 0;
    if (how == Justify::Right) left = m;
    else if (how == Justify::Center) left = m / 2 + ((m & w & 1) ? 1 : 0);
    std::string out(left, fill);
    out.append(c.self);
    out.append(m - left, fill);
    return bytes_value_from_vec(std::move(out), heap_of(c));
}

MethodResult bytes_ljust(MethodCall& c) { return justify(c, Justify::Left); }
MethodResult bytes_rjust(MethodCall& c) { return justify(c, Justify::Right); }
MethodResult bytes_center(MethodCall& c) { return justify(c, Justify::Center); }

MethodResult bytes_zfill(MethodCall& c) {
    std::expected<std::unique_ptr<Held>, RunError> args = exactly_one(c);
    if (!args) return std::unexpected(std::move(args.error()));
    std::expected<int64_t, RunError> width = ssize_arg(c.vm, (**args)[0]);
    if (!width) return std::unexpected(std::move(width.error()));
    const size_t n = c.self.size();
    const uint64_t w = static_cast<uint64_t>(std::max<int64_t>(*width, 0));
    if (n >= w) return new_bytes(c.vm, c.self);
    if (std::optional<RunError> e = check_large(heap_of(c), w)) return std::unexpected(std::move(*e));
    std::string out;
    out.reserve(w);
    std::string_view rest = c.self;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        out.push_back(rest[0]);
        rest.remove_prefix(1);
    }
    out.append(w - n, '0');
    out.append(rest);
    return bytes_value_from_vec(std::move(out), heap_of(c));
}

constexpr std::string_view kAsciiWhitespace = " \t\n\x0b\x0c\r";

bool is_ascii_space(char b) { return kAsciiWhitespace.find(b) != std::string_view::npos; }

enum class Strip : uint8_t { Both, Left, Right };

MethodResult strip(MethodCall& c, Strip how) {
    if (c.args.has_keywords() || c.args.positional_count() > 1) {
        const size_t count = c.args.positional_count();
        drop_with_heap(std::move(c.args), heap_of(c));
        return std::unexpected(type_error_at_most_args(c.name, 1, count));
    }
    std::expected<std::unique_ptr<Held>, RunError> args = positional(c.vm, std::move(c.args), c.name);
    if (!args) return std::unexpected(std::move(args.error()));
    std::string_view set = kAsciiWhitespace;
    if ((*args)->size() == 1 && !(**args)[0].is_none()) {
        std::expected<std::string_view, RunError> s = coerce_bytes_arg(c.vm, (**args)[0]);
        if (!s) return std::unexpected(std::move(s.error()));
        set = *s;
    }
    auto member = [&](char b) { return set.find(b) != std::string_view::npos; };
    size_t start = 0, end = c.self.size();
    if (how != Strip::Right)
        while (start < end && member(c.self[start])) ++start;
    if (how != Strip::Left)
        while (end > start && member(c.self[end - 1])) --end;
    return new_bytes(c.vm, c.self.substr(start, end - start));
}

MethodResult bytes_strip(MethodCall& c) { return strip(c, Strip::Both); }
MethodResult bytes_lstrip(MethodCall& c) { return strip(c, Strip::Left); }
MethodResult bytes_rstrip(MethodCall& c) { return strip(c, Strip::Right); }

// ---- case conversion and classification -------------------------------------------------------

bool is_upper(unsigned char b) { return b >= 'A' && b <= 'Z'; }
bool is_lower(unsigned char b) { return b >= 'a' && b <= 'z'; }
bool is_alpha(unsigned char b) { return is_upper(b) || is_lower(b); }
bool is_digit(unsigned char b) { return b >= '0' && b <= '9'; }
char flip(unsigned char b) { return static_cast<char>(b ^ 0x20); }

template <class F>
MethodResult map_bytes(MethodCall& c, F&& f) {
    std::string out(c.self);
    for (size_t i = 0; i < out.size(); ++i) out[i] = f(static_cast<unsigned char>(c.self[i]), i);
    return bytes_value_from_vec(std::move(out), heap_of(c));
}

MethodResult bytes_lower(MethodCall& c) {
    return map_bytes(c, [](unsigned char b, size_t) { return is_upper(b) ? flip(b) : static_cast<char>(b); });
}
MethodResult bytes_upper(MethodCall& c) {
    return map_bytes(c, [](unsigned char b, size_t) { return is_lower(b) ? flip(b) : static_cast<char>(b); });
}
MethodResult bytes_swapcase(MethodCall& c) {
    return map_bytes(c, [](unsigned char b, size_t) { return is_alpha(b) ? flip(b) : static_cast<char>(b); });
}
MethodResult bytes_capitalize(MethodCall& c) {
    return map_bytes(c, [](unsigned char b, size_t i) {
        if (i == 0) return is_lower(b) ? flip(b) : static_cast<char>(b);
        return is_upper(b) ? flip(b) : static_cast<char>(b);
    });
}
MethodResult bytes_title(MethodCall& c) {
    const std::string_view in = c.self;
    return map_bytes(c, [in](unsigned char b, size_t i) {
        const bool after_letter = i > 0 && is_alpha(static_cast<unsigned char>(in[i - 1]));
        if (after_letter) return is_upper(b) ? flip(b) : static_cast<char>(b);
        return is_lower(b) ? flip(b) : static_cast<char>(b);
    });
}

template <bool (*Pred)(unsigned char)>
MethodResult all_of_nonempty(MethodCall& c) {
    if (c.self.empty()) return Value::boolean(false);
    return Value::boolean(std::all_of(c.self.begin(), c.self.end(), [](char b) { return Pred(static_cast<unsigned char>(b)); }));
}

bool is_alnum(unsigned char b) { return is_alpha(b) || is_digit(b); }
bool is_space(unsigned char b) { return is_ascii_space(static_cast<char>(b)); }

MethodResult bytes_isalnum(MethodCall& c) { return all_of_nonempty<is_alnum>(c); }
MethodResult bytes_isalpha(MethodCall& c) { return all_of_nonempty<is_alpha>(c); }
MethodResult bytes_isdigit(MethodCall& c) { return all_of_nonempty<is_digit>(c); }
MethodResult bytes_isspace(MethodCall& c) { return all_of_nonempty<is_space>(c); }
MethodResult bytes_isascii(MethodCall& c) {
    return Value::boolean(std::all_of(c.self.begin(), c.self.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; }));
}

// islower / isupper: no letter of the other case and at least one of this one.
template <bool (*Wanted)(unsigned char), bool (*Other)(unsigned char)>
MethodResult cased(MethodCall& c) {
    bool any = false;
    for (char ch : c.self) {
        const auto b = static_cast<unsigned char>(ch);
        if (Other(b)) return Value::boolean(false);
        any = any || Wanted(b);
    }
    return Value::boolean(any);
}

MethodResult bytes_islower(MethodCall& c) { return cased<is_lower, is_upper>(c); }
MethodResult bytes_isupper(MethodCall& c) { return cased<is_upper, is_lower>(c); }

MethodResult bytes_istitle(MethodCall& c) {
    bool after_letter = false;
    bool any = false;
    for (char ch : c.self) {
        const auto b = static_cast<unsigned char>(ch);
        if (is_upper(b)) {
            if (after_letter) return Value::boolean(false);
            any = true;
        } else if (is_lower(b)) {
            if (!after_letter) return Value::boolean(false);
            any = true;
        }
        after_letter = is_alpha(b);
    }
    return Value::boolean(any);
}

// ---- join and decode --------------------------------------------------------------------------

MethodResult bytes_join(MethodCall& c) {
    Heap& heap = heap_of(c);
    std::expected<PositionalArgs, RunError> p = std::move(c.args).positional_only(c.name, heap);
    if (!p) return std::unexpected(std::move(p.error()));
    if (p->size() != 1) {
        const size_t count = p->size();
        drop_with_heap(std::move(*p), heap);
        return std::unexpected(type_error_arg_count(c.name, 1, count));
    }
    HeapGuard<Value> iterable(p->take(), heap);
    if (!is_iterable(c.vm, iterable.get())) return std::unexpected(type_error("can only join an iterable"));
    std::expected<Value, RunError> it = py_iter(c.vm, iterable.get());
    if (!it) return std::unexpected(std::move(it.error()));
    HeapGuard<Value> iterator(*it, heap);
    std::string out;
    for (size_t index = 0;; ++index) {
        std::expected<std::optional<Value>, RunError> item = py_iter_next(c.vm, iterator.get());
        if (!item) return std::unexpected(std::move(item.error()));
        if (!*item) break;
        HeapGuard<Value> held(**item, heap);
        std::optional<std::string_view> b = bytes_operand_text(c.vm, held.get());
        if (!b)
            return std::unexpected(type_error(fmt::format("sequence item {}: expected a bytes-like object, {} found", index,
                                                          type_name(c.vm, held.get()))));
        const uint64_t grown = out.size() + (index > 0 ? c.self.size() : 0) + b->size();
        if (grown > out.capacity())
            if (std::optional<ResourceError> e = heap.tracker().check_vector_growth(out.capacity(), grown))
                return std::unexpected(resource(*e));
        if (index > 0) out.append(c.self);
        out.append(*b);
    }
    return bytes_value_from_vec(std::move(out), heap);
}

// The text of a str argument of a method that takes encoding and errors.
std::expected<std::string_view, RunError> codec_name_arg(VM& vm, const Value& v, std::string_view method,
                                                         std::string_view param, std::string_view fallback) {
    if (!given(v)) return fallback;
    if (std::optional<std::string_view> t = str_value_text(v, vm.heap, vm.interns)) return *t;
    return std::unexpected(type_error(fmt::format("{}() argument '{}' must be str, not {}", method, param, type_name(vm, v))));
}

MethodResult bytes_decode(MethodCall& c) {
    static const NativeSignature signature = NativeSignature::make(
        "decode", ArgErrorStyle::Builtin, {NativeParam::positional("encoding", false), NativeParam::positional("errors", false)});
    std::expected<std::unique_ptr<Held>, RunError> args = bound(c.vm, std::move(c.args), signature);
    if (!args) return std::unexpected(std::move(args.error()));
    std::expected<std::string_view, RunError> encoding = codec_name_arg(c.vm, (**args)[0], "decode", "encoding", "utf-8");
    if (!encoding) return std::unexpected(std::move(encoding.error()));
    std::expected<std::string_view, RunError> errors = codec_name_arg(c.vm, (**args)[1], "decode", "errors", "strict");
    if (!errors) return std::unexpected(std::move(errors.error()));
    std::optional<CodecChoice> codec = lookup_encoding(*encoding);
    if (!codec) return std::unexpected(unknown_encoding_error(*encoding));
    std::expected<std::string, RunError> text = decode_bytes(*codec, c.self, *errors, heap_of(c).tracker());
    if (!text) return std::unexpected(std::move(text.error()));
    return str_value_from_string(std::move(*text), heap_of(c));
}

// ---- split and splitlines ---------------------------------------------------------------------

// The pieces as a new list of new bytes objects, with the memory check of the list and a memory
// and time check every 64 pieces.
MethodResult list_of_pieces(VM& vm, const std::vector<std::string_view>& pieces) {
    Heap& heap = vm.heap;
    if (std::optional<ResourceError> e = heap.tracker().check_memory(pieces.size() * sizeof(Value)))
        return std::unexpected(resource(*e));
    HeapGuard<std::vector<Value>> made(std::vector<Value>(), heap);
    made->reserve(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i % 64 == 63) {
            if (std::optional<ResourceError> e = heap.tracker().check_memory()) return std::unexpected(resource(*e));
            if (std::optional<ResourceError> e = heap.tracker().check_time()) return std::unexpected(resource(*e));
        }
        made->push_back(bytes_value_from_vec(std::string(pieces[i]), heap));
    }
    List list;
    list.extend_values(made.take());
    return heap.allocate_value(std::move(list));
}

// Appends a piece, with a time check every 1024 pieces and a memory check when the list grows.
std::optional<RunError> add_piece(Heap& heap, std::vector<std::string_view>& pieces, std::string_view piece) {
    if (pieces.size() % 1024 == 1023)
        if (std::optional<ResourceError> e = heap.tracker().check_time()) return resource(*e);
    if (pieces.size() == pieces.capacity())
        if (std::optional<ResourceError> e =
                heap.tracker().check_memory(sizeof(std::string_view) * std::max<size_t>({pieces.size() + 1, 2 * pieces.capacity(), 4})))
            return resource(*e);
    pieces.push_back(piece);
    return std::nullopt;
}

MethodResult split_with(MethodCall& c, bool from_right) {
    Heap& heap = heap_of(c);
    static const NativeSignature split_signature = NativeSignature::make(
        "split", ArgErrorStyle::Builtin, {NativeParam::positional("sep", false), NativeParam::positional("maxsplit", false)});
    static const NativeSignature rsplit_signature = NativeSignature::make(
        "rsplit", ArgErrorStyle::Builtin, {NativeParam::positional("sep", false), NativeParam::positional("maxsplit", false)});
    std::expected<std::unique_ptr<Held>, RunError> args =
        bound(c.vm, std::move(c.args), from_right ? rsplit_signature : split_signature);
    if (!args) return std::unexpected(std::move(args.error()));
    const Held& a = **args;
    int64_t maxsplit = -1;
    if (given(a[1])) {
        std::expected<int64_t, RunError> m = ssize_arg(c.vm, a[1]);
        if (!m) return std::unexpected(std::move(m.error()));
        maxsplit = *m;
    }
    std::optional<std::string_view> sep;
    if (given(a[0]) && !a[0].is_none()) {
        std::expected<std::string_view, RunError> s = coerce_bytes_arg(c.vm, a[0]);
        if (!s) return std::unexpected(std::move(s.error()));
        if (s->empty()) return std::unexpected(value_error("empty separator"));
        sep = *s;
    }
    const std::string_view in = c.self;
    const bool limited = maxsplit >= 0;
    const auto limit = static_cast<uint64_t>(maxsplit);
    std::vector<std::string_view> pieces;
    uint64_t cuts = 0;
    auto more = [&] { return !limited || cuts < limit; };
    if (sep && !from_right) {
        size_t p = 0;
        while (more()) {
            std::expected<std::optional<size_t>, RunError> at = bytes_find(in.substr(p), *sep, heap.tracker());
            if (!at) return std::unexpected(std::move(at.error()));
            if (!*at) break;
            if (std::optional<RunError> e = add_piece(heap, pieces, in.substr(p, **at))) return std::unexpected(std::move(*e));
            p += **at + sep->size();
            ++cuts;
        }
        if (std::optional<RunError> e = add_piece(heap, pieces, in.substr(p))) return std::unexpected(std::move(*e));
    } else if (sep) {
        size_t end = in.size();
        while (more()) {
            std::expected<std::optional<size_t>, RunError> at = bytes_rfind(in.substr(0, end), *sep, heap.tracker());
            if (!at) return std::unexpected(std::move(at.error()));
            if (!*at) break;
            const size_t after = **at + sep->size();
            if (std::optional<RunError> e = add_piece(heap, pieces, in.substr(after, end - after)))
                return std::unexpected(std::move(*e));
            end = **at;
            ++cuts;
        }
        if (std::optional<RunError> e = add_piece(heap, pieces, in.substr(0, end))) return std::unexpected(std::move(*e));
        std::reverse(pieces.begin(), pieces.end());
    } else if (!from_right || !limited) {
        size_t p = 0;
        while (true) {
            while (p < in.size() && is_ascii_space(in[p])) ++p;
            if (p == in.size()) break;
            if (!more()) {
                if (std::optional<RunError> e = add_piece(heap, pieces, in.substr(p))) return std::unexpected(std::move(*e));
                break;
            }
            const size_t start = p;
            while (p < in.size() && !is_ascii_space(in[p])) ++p;
            if (std::optional<RunError> e = add_piece(heap, pieces, in.substr(start, p - start)))
                return std::unexpected(std::move(*e));
            ++cuts;
        }
    } else {
        size_t end = in.size();
        while (true) {
            while (end > 0 && is_ascii_space(in[end - 1])) --end;
            if (end == 0) break;
            if (!more()) {
                if (std::optional<RunError> e = add_piece(heap, pieces, in.substr(0, end))) return std::unexpected(std::move(*e));
                break;
            }
            const size_t stop = end;
            while (end > 0 && !is_ascii_space(in[end - 1])) --end;
            if (std::optional<RunError> e = add_piece(heap, pieces, in.substr(end, stop - end)))
                return std::unexpected(std::move(*e));
            ++cuts;
        }
        std::reverse(pieces.begin(), pieces.end());
    }
    return list_of_pieces(c.vm, pieces);
}

MethodResult bytes_split(MethodCall& c) { return split_with(c, false); }
MethodResult bytes_rsplit(MethodCall& c) { return split_with(c, true); }

MethodResult bytes_splitlines(MethodCall& c) {
    bool keepends = false;
    if (!c.args.is_empty()) {
        static const NativeSignature signature =
            NativeSignature::make("splitlines", ArgErrorStyle::Builtin, {NativeParam::positional("keepends", false)});
        std::expected<std::unique_ptr<Held>, RunError> args = bound(c.vm, std::move(c.args), signature);
        if (!args) return std::unexpected(std::move(args.error()));
        if (given((**args)[0])) {
            std::expected<bool, RunError> truth = py_bool(c.vm, (**args)[0]);
            if (!truth) return std::unexpected(std::move(truth.error()));
            keepends = *truth;
        }
    }
    const std::string_view in = c.self;
    std::vector<std::string_view> pieces;
    size_t p = 0;
    while (p < in.size()) {
        size_t end = p;
        while (end < in.size() && in[end] != '\n' && in[end] != '\r') ++end;
        size_t next = end;
        if (next < in.size()) next += (in[next] == '\r' && next + 1 < in.size() && in[next + 1] == '\n') ? 2 : 1;
        if (std::optional<RunError> e = add_piece(heap_of(c), pieces, in.substr(p, (keepends ? next : end) - p)))
            return std::unexpected(std::move(*e));
        p = next;
    }
    return list_of_pieces(c.vm, pieces);
}

// ---- replace and translate --------------------------------------------------------------------

// The periodic check of a growing result: memory first, then time.
std::optional<RunError> periodic_check(Heap& heap) {
    if (std::optional<ResourceError> e = heap.tracker().check_memory()) return resource(*e);
    if (std::optional<ResourceError> e = heap.tracker().check_time()) return resource(*e);
    return std::nullopt;
}

MethodResult bytes_replace(MethodCall& c) {
    Heap& heap = heap_of(c);
    static const NativeSignature signature = NativeSignature::make(
        "replace", ArgErrorStyle::Builtin,
        {NativeParam::positional("old", true), NativeParam::positional("new", true), NativeParam::positional("count", false)});
    std::expected<std::unique_ptr<Held>, RunError> args = bound(c.vm, std::move(c.args), signature);
    if (!args) return std::unexpected(std::move(args.error()));
    const Held& a = **args;
    std::expected<std::string_view, RunError> old_bytes = coerce_bytes_arg(c.vm, a[0]);
    if (!old_bytes) return std::unexpected(std::move(old_bytes.error()));
    std::expected<std::string_view, RunError> new_bytes_arg = coerce_bytes_arg(c.vm, a[1]);
    if (!new_bytes_arg) return std::unexpected(std::move(new_bytes_arg.error()));
    int64_t count = -1;
    if (given(a[2])) {
        std::expected<int64_t, RunError> n = ssize_arg(c.vm, a[2]);
        if (!n) return std::unexpected(std::move(n.error()));
        count = *n;
    }
    const std::string_view in = c.self, old = *old_bytes, rep = *new_bytes_arg;
    // The largest the result can be, checked against the memory limit before anything is built.
    const uint64_t n = in.size(), a_len = old.size(), b_len = rep.size();
    uint64_t size = n;
    if (b_len >= a_len) {
        uint64_t k = a_len > 0 ? n / a_len : n + 1;
        if (count >= 0) k = std::min<uint64_t>(k, static_cast<uint64_t>(count));
        unsigned __int128 s = static_cast<unsigned __int128>(n) - static_cast<unsigned __int128>(a_len) * k +
                              static_cast<unsigned __int128>(b_len) * k;
        size = s > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(s);
    }
    if (std::optional<RunError> e = check_large(heap, size)) return std::unexpected(std::move(*e));
    const uint64_t most = count < 0 ? UINT64_MAX : static_cast<uint64_t>(count);
    std::string out;
    uint64_t made = 0;
    if (old.empty()) {
        out.reserve(static_cast<size_t>(size));
        for (size_t i = 0; i < in.size(); ++i) {
            if (i % 64 == 63)
                if (std::optional<RunError> e = periodic_check(heap)) return std::unexpected(std::move(*e));
            if (made < most) {
                out.append(rep);
                ++made;
            }
            out.push_back(in[i]);
        }
        if (made < most) out.append(rep);
        return bytes_value_from_vec(std::move(out), heap);
    }
    size_t p = 0;
    while (made < most && p < in.size()) {
        std::expected<std::optional<size_t>, RunError> at = bytes_find(in.substr(p), old, heap.tracker());
        if (!at) return std::unexpected(std::move(at.error()));
        if (!*at) break;
        if (made % 64 == 63)
            if (std::optional<RunError> e = periodic_check(heap)) return std::unexpected(std::move(*e));
        out.append(in.substr(p, **at));
        out.append(rep);
        p += **at + old.size();
        ++made;
    }
    if (made == 0)
        if (std::optional<ResourceError> e = heap.tracker().check_time()) return std::unexpected(resource(*e));
    out.append(in.substr(p));
    return bytes_value_from_vec(std::move(out), heap);
}

MethodResult bytes_translate(MethodCall& c) {
    Heap& heap = heap_of(c);
    static const NativeSignature signature = NativeSignature::make(
        "translate", ArgErrorStyle::Builtin, {NativeParam::positional_only("table", true), NativeParam::positional("delete", false)});
    std::expected<std::unique_ptr<Held>, RunError> args = bound(c.vm, std::move(c.args), signature);
    if (!args) return std::unexpected(std::move(args.error()));
    const Held& a = **args;
    std::optional<std::string_view> table;
    if (!a[0].is_none()) {
        std::expected<std::string_view, RunError> t = expect_bytes_arg(c.vm, a[0]);
        if (!t) return std::unexpected(std::move(t.error()));
        if (t->size() != 256) return std::unexpected(value_error("translation table must be 256 characters long"));
        table = *t;
    }
    std::array<bool, 256> deleted{};
    bool any_deleted = false;
    if (given(a[1])) {
        std::expected<std::string_view, RunError> d = expect_bytes_arg(c.vm, a[1]);
        if (!d) return std::unexpected(std::move(d.error()));
        for (char b : *d) deleted[static_cast<unsigned char>(b)] = true;
        any_deleted = !d->empty();
    }
    if (std::optional<RunError> e = check_large(heap, c.self.size())) return std::unexpected(std::move(*e));
    std::string out;
    out.reserve(c.self.size());
    size_t start = 0;
    do {
        if (std::optional<ResourceError> e = heap.tracker().check_time()) return std::unexpected(resource(*e));
        const std::string_view chunk = c.self.substr(start, kWindow);
        start += chunk.size();
        if (!table && !any_deleted) {
            out.append(chunk);
            continue;
        }
        for (char ch : chunk) {
            const auto b = static_cast<unsigned char>(ch);
            if (!deleted[b]) out.push_back(table ? (*table)[b] : ch);
        }
    } while (start < c.self.size());
    return bytes_value_from_vec(std::move(out), heap);
}

// ---- hex ---------------------------------------------------------------------------------------

MethodResult bytes_hex(MethodCall& c) {
    static const NativeSignature signature = NativeSignature::make(
        "bytes.hex", ArgErrorStyle::Builtin,
        {NativeParam::positional("sep", false), NativeParam::positional("bytes_per_sep", false)});
    std::expected<std::unique_ptr<Held>, RunError> args = bound(c.vm, std::move(c.args), signature);
    if (!args) return std::unexpected(std::move(args.error()));
    const Held& a = **args;
    std::optional<char> sep;
    int64_t per = 1;
    if (given(a[0]) && !a[0].is_none()) {
        std::optional<std::string_view> s = bytes_operand_text(c.vm, a[0]);
        if (!s) s = str_value_text(a[0], heap_of(c), c.vm.interns);
        if (!s) return std::unexpected(type_error("sep must be str or bytes"));
        if (s->size() != 1 || static_cast<unsigned char>((*s)[0]) >= 0x80)
            return std::unexpected(value_error("sep must be a single ASCII character"));
        sep = (*s)[0];
        if (given(a[1]) && !a[1].is_none()) {
            std::expected<int64_t, RunError> n = ssize_arg(c.vm, a[1]);
            if (!n) return std::unexpected(std::move(n.error()));
            if (*n > INT32_MAX || *n < INT32_MIN) return std::unexpected(overflow_error_c_int());
            per = *n;
        }
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string digits;
    digits.reserve(2 * c.self.size());
    for (char ch : c.self) {
        const auto b = static_cast<unsigned char>(ch);
        digits.push_back(kDigits[b >> 4]);
        digits.push_back(kDigits[b & 0xF]);
    }
    if (!sep || per == 0 || c.self.empty()) return str_value_from_string(std::move(digits), heap_of(c));
    const size_t group = 2 * static_cast<size_t>(per < 0 ? -per : per);
    std::string out;
    out.reserve(digits.size() + digits.size() / group);
    if (per > 0) {
        size_t first = digits.size() % group;
        if (first == 0) first = group;
        out.append(digits, 0, first);
        for (size_t i = first; i < digits.size(); i += group) {
            out.push_back(*sep);
            out.append(digits, i, group);
        }
    } else {
        for (size_t i = 0; i < digits.size(); i += group) {
            if (i > 0) out.push_back(*sep);
            out.append(digits, i, group);
        }
    }
    return str_value_from_string(std::move(out), heap_of(c));
}

// ---- fromhex and maketrans ---------------------------------------------------------------------

bool is_white_space_property(char32_t ch) {
    return (ch >= 0x09 && ch <= 0x0D) || ch == 0x20 || ch == 0x85 || ch == 0xA0 || ch == 0x1680 ||
           (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F || ch == 0x205F || ch == 0x3000;
}

int hex_value(char32_t ch) {
    if (ch >= '0' && ch <= '9') return static_cast<int>(ch - '0');
    if (ch >= 'a' && ch <= 'f') return static_cast<int>(ch - 'a' + 10);
    if (ch >= 'A' && ch <= 'F') return static_cast<int>(ch - 'A' + 10);
    return -1;
}

MethodResult fromhex(VM& vm, ArgValues&& args) {
    Heap& heap = vm.heap;
    if (args.has_keywords() || args.positional_count() != 1) {
        const size_t count = args.positional_count();
        drop_with_heap(std::move(args), heap);
        return std::unexpected(type_error_arg_count("bytes.fromhex", 1, count));
    }
    std::expected<std::unique_ptr<Held>, RunError> held = positional(vm, std::move(args), "bytes.fromhex");
    if (!held) return std::unexpected(std::move(held.error()));
    const Value& arg = (**held)[0];
    std::optional<std::string_view> text = str_value_text(arg, heap, vm.interns);
    if (!text)
        return std::unexpected(type_error(fmt::format("fromhex() argument must be str, not {}", type_name(vm, arg))));
    std::string out;
    uint64_t k = 0;
    size_t pos = 0;
    auto not_hex = [](uint64_t at) {
        return value_error(fmt::format("non-hexadecimal number found in fromhex() arg at position {}", at));
    };
    while (pos < text->size()) {
        const char32_t ch = types::decode_utf8_valid(*text, pos);
        if (is_white_space_property(ch)) {
            ++k;
            continue;
        }
        const int high = hex_value(ch);
        if (high < 0) return std::unexpected(not_hex(k));
        if (pos == text->size())
            return std::unexpected(value_error("fromhex() arg must contain an even number of hexadecimal digits"));
        const int low = hex_value(types::decode_utf8_valid(*text, pos));
        if (low < 0) return std::unexpected(not_hex(k + 1));
        out.push_back(static_cast<char>(high * 16 + low));
        k += 2;
    }
    return bytes_value_from_vec(std::move(out), heap);
}

MethodResult maketrans(VM& vm, ArgValues&& args) {
    std::expected<std::unique_ptr<Held>, RunError> held = positional(vm, std::move(args), "bytes.maketrans");
    if (!held) return std::unexpected(std::move(held.error()));
    const Held& a = **held;
    if (a.size() != 2) return std::unexpected(type_error_arg_count("maketrans", 2, a.size()));
    std::expected<std::string_view, RunError> from = expect_bytes_arg(vm, a[0]);
    if (!from) return std::unexpected(std::move(from.error()));
    std::expected<std::string_view, RunError> to = expect_bytes_arg(vm, a[1]);
    if (!to) return std::unexpected(std::move(to.error()));
    if (from->size() != to->size()) return std::unexpected(value_error("maketrans arguments must have same length"));
    std::string table(256, '\0');
    for (size_t b = 0; b < 256; ++b) table[b] = static_cast<char>(b);
    for (size_t i = 0; i < from->size(); ++i) {
        if (i % 64 == 63)
            if (std::optional<ResourceError> e = vm.heap.tracker().check_time()) return std::unexpected(resource(*e));
        table[static_cast<unsigned char>((*from)[i])] = (*to)[i];
    }
    return bytes_value_from_vec(std::move(table), vm.heap);
}

MethodResult bytes_fromhex_m(MethodCall& c) { return fromhex(c.vm, std::move(c.args)); }
MethodResult bytes_maketrans_m(MethodCall& c) { return maketrans(c.vm, std::move(c.args)); }

// ---- the table ---------------------------------------------------------------------------------

// How a method's arguments are checked before it runs.
enum class ArgRule : uint8_t { None, PassedOn };

#define ORVIK_BYTES_METHODS(X)                      \
    X(Capitalize, None, bytes_capitalize)           \
    X(Center, PassedOn, bytes_center)               \
    X(Count, PassedOn, bytes_count_m)               \
    X(Decode, PassedOn, bytes_decode)               \
    X(Endswith, PassedOn, bytes_endswith)           \
    X(Find, PassedOn, bytes_find_m)                 \
    X(Fromhex, PassedOn, bytes_fromhex_m)           \
    X(Hex, PassedOn, bytes_hex)                     \
    X(Index, PassedOn, bytes_index_m)               \
    X(Isalnum, None, bytes_isalnum)                 \
    X(Isalpha, None, bytes_isalpha)                 \
    X(Isascii, None, bytes_isascii)                 \
    X(Isdigit, None, bytes_isdigit)                 \
    X(Islower, None, bytes_islower)                 \
    X(Isspace, None, bytes_isspace)                 \
    X(Istitle, None, bytes_istitle)                 \
    X(Isupper, None, bytes_isupper)                 \
    X(Join, PassedOn, bytes_join)                   \
    X(Ljust, PassedOn, bytes_ljust)                 \
    X(Lower, None, bytes_lower)                     \
    X(Lstrip, PassedOn, bytes_lstrip)               \
    X(Maketrans, PassedOn, bytes_maketrans_m)       \
    X(Partition, PassedOn, bytes_partition)         \
    X(Removeprefix, PassedOn, bytes_removeprefix)   \
    X(Removesuffix, PassedOn, bytes_removesuffix)   \
    X(Replace, PassedOn, bytes_replace)             \
    X(Rfind, PassedOn, bytes_rfind_m)               \
    X(Rindex, PassedOn, bytes_rindex_m)             \
    X(Rjust, PassedOn, bytes_rjust)                 \
    X(Rpartition, PassedOn, bytes_rpartition)       \
    X(Rsplit, PassedOn, bytes_rsplit)               \
    X(Rstrip, PassedOn, bytes_rstrip)               \
    X(Split, PassedOn, bytes_split)                 \
    X(Splitlines, PassedOn, bytes_splitlines)       \
    X(Startswith, PassedOn, bytes_startswith)       \
    X(Strip, PassedOn, bytes_strip)                 \
    X(Swapcase, None, bytes_swapcase)               \
    X(Title, None, bytes_title)                     \
    X(Translate, PassedOn, bytes_translate)         \
    X(Upper, None, bytes_upper)                     \
    X(Zfill, PassedOn, bytes_zfill)

using MethodFn = MethodResult (*)(MethodCall&);

struct MethodEntry {
    uint16_t id;
    ArgRule rule;
    MethodFn fn;
};

const MethodEntry* find_method(uint16_t id) {
#define ORVIK_BYTES_METHOD_ENTRY(Name, Rule, Fn) MethodEntry{sid(StaticStrings::Name), ArgRule::Rule, Fn},
    static const MethodEntry kMethods[] = {ORVIK_BYTES_METHODS(ORVIK_BYTES_METHOD_ENTRY)};
#undef ORVIK_BYTES_METHOD_ENTRY
    for (const MethodEntry& m : kMethods)
        if (m.id == id) return &m;
    return nullptr;
}

}  // namespace

Value bytes_value_from_vec(std::string&& bytes, Heap& heap) { return heap.allocate_value(Bytes{std::move(bytes), 0}); }

std::expected<std::optional<size_t>, RunError> bytes_find(std::string_view hay, std::string_view needle,
                                                          ResourceTracker& tracker) {
    const size_t n = needle.size();
    if (n > hay.size()) return std::optional<size_t>();
    const size_t w = std::max(kWindow, n);
    for (size_t s = 0; s < hay.size(); s += w) {
        if (std::optional<ResourceError> e = tracker.check_time()) return std::unexpected(resource(*e));
        const size_t end = std::min(hay.size(), s + w + n - 1);
        if (end - s < n) continue;
        const void* at = memmem(hay.data() + s, end - s, needle.data(), n);
        if (at != nullptr) return std::optional<size_t>(static_cast<size_t>(static_cast<const char*>(at) - hay.data()));
    }
    return std::optional<size_t>();
}

std::expected<std::optional<size_t>, RunError> bytes_rfind(std::string_view hay, std::string_view needle,
                                                           ResourceTracker& tracker) {
    const size_t n = needle.size();
    if (n > hay.size()) return std::optional<size_t>();
    const size_t w = std::max(kWindow, n);
    size_t e = hay.size();
    while (true) {
        if (std::optional<ResourceError> err = tracker.check_time()) return std::unexpected(resource(*err));
        const size_t start = e > w + n - 1 ? e - (w + n - 1) : 0;
        if (e - start >= n) {
            const size_t at = hay.substr(start, e - start).rfind(needle);
            if (at != std::string_view::npos) return std::optional<size_t>(start + at);
        }
        if (w >= e) return std::optional<size_t>();
        e -= w;
    }
}

std::expected<uint64_t, RunError> bytes_count(std::string_view hay, std::string_view needle, ResourceTracker& tracker) {
    if (needle.size() > hay.size()) return uint64_t{0};
    uint64_t count = 0;
    size_t q = 0;
    while (q < hay.size()) {
        std::expected<std::optional<size_t>, RunError> at = bytes_find(hay.substr(q), needle, tracker);
        if (!at) return std::unexpected(std::move(at.error()));
        if (!*at) break;
        ++count;
        q += **at + needle.size();
    }
    return count;
}

std::expected<Value, RunError> call_bytes_method(VM& vm, std::string_view self, const StrKey& name, ArgValues&& args) {
    const uint16_t id = name.static_string_id(vm.interns);
    const MethodEntry* method = id == kNoStaticId ? nullptr : find_method(id);
    if (method == nullptr) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(attribute_error_no_attribute("bytes", name.as_str(vm.interns)));
    }
    // The name the argument errors show: "bytes.find".
    const std::string shown = fmt::format("bytes.{}", static_string_text(id));
    if (method->rule == ArgRule::None)
        if (std::expected<void, RunError> r = std::move(args).check_no_args(shown, vm.heap); !r)
            return std::unexpected(std::move(r.error()));
    MethodCall call{vm, self, std::move(args), shown};
    return method->fn(call);
}

BytesClassCall bytes_class_method(VM& vm, const StrKey& name, ArgValues&& args) {
    const uint16_t id = name.static_string_id(vm.interns);
    if (id == sid(StaticStrings::Fromhex)) return {fromhex(vm, std::move(args)), ArgValues()};
    if (id == sid(StaticStrings::Maketrans)) return {maketrans(vm, std::move(args)), ArgValues()};
    return {std::nullopt, std::move(args)};
}

}  // namespace orvik

#undef ORVIK_BYTES_METHODS
