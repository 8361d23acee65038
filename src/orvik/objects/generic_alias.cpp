#include "orvik/objects/generic_alias.h"

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "orvik/bytecode/vm/call.h"
#include "orvik/bytecode/vm/data_depth.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/hashing.h"
#include "orvik/errors/exception_private.h"
#include "orvik/errors/run_error.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/objects/dispatch.h"
#include "orvik/objects/getattr.h"
#include "orvik/objects/union.h"
#include "orvik/operators/operators.h"
#include "orvik/repr/repr.h"
#include "orvik/runtime/loop_limits.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/types/list.h"
#include "orvik/types/tuple.h"
#include "orvik/types/typing.h"
#include "orvik/value/value_view.h"
#include "orvik_hash/siphash.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

using ValueResult = std::expected<Value, RunError>;

std::span<const Value> tuple_items(const Value& v) { return v.entry()->data<Tuple>().items(); }

std::span<const Value> alias_args(const GenericAlias& alias) {
    if (!is_kind(alias.args, HeapKind::Tuple)) ORVIK_UNREACHABLE("GenericAlias::args is always a tuple");
    return tuple_items(alias.args);
}

}  // namespace

bool is_parameterisable_marker(uint16_t static_id) {
    static constexpr std::string_view kMarkers[] = {"Annotated", "Callable", "ClassVar", "Dict", "Final", "FrozenSet",
                                                    "Generator", "Iterable", "Iterator", "List", "Literal", "Mapping",
                                                    "Sequence", "Set", "Tuple", "Type"};
    if (static_id == kNoStaticId) return false;
    const std::string_view name = static_string_text(static_id);
    for (std::string_view m : kMarkers)
        if (name == m) return true;
    return false;
}

bool is_generic_type(Type t) {
    switch (t) {
        case Type::Type:
        case Type::List:
        case Type::Tuple:
        case Type::Dict:
        case Type::DefaultDict:
        case Type::Counter:
        case Type::Set:
        case Type::FrozenSet:
        case Type::RePattern:
        case Type::ReMatch:
        case Type::Deque:
        case Type::ItertoolsChain:
        case Type::Partial: return true;
        default: return false;
    }
}

namespace {

std::string_view marker_name(const Value& marker) { return static_string_text(marker.marker_id()); }

bool is_marker_named(const Value& v, std::string_view name) { return v.is(ValueKind::Marker) && marker_name(v) == name; }

bool is_plain_form(std::string_view name) {
    for (std::string_view form : {"Dict", "FrozenSet", "Generator", "Iterable", "Iterator", "List", "Mapping", "Sequence",
                                  "Set", "Tuple", "Type"})
        if (name == form) return true;
    return false;
}

// The time check of long argument loops, made before every 64th item.
std::optional<RunError> check_time_every_64(VM& vm, size_t i) {
    if ((i & 63) != 63) return std::nullopt;
    return time_limit_error(vm);
}

// A new alias over `args` (taken over): a tuple is kept as it is, any other value wrapped in one.
Value new_alias(VM& vm, Value origin, Value args) {
    if (!is_kind(args, HeapKind::Tuple)) args = allocate_tuple(std::span<const Value>(&args, 1), vm.heap);
    return vm.heap.allocate_value(GenericAlias{origin, args});
}

constexpr size_t kAll = SIZE_MAX;

// `value` (taken over) with None made NoneType: among the first `count` items of a tuple (always a
// new tuple), or the value itself.
ValueResult convert_none_args(VM& vm, Value value, size_t count) {
    if (!is_kind(value, HeapKind::Tuple)) {
        if (value.is_none()) return builtin_type_value(Type::NoneType);
        return value;
    }
    HeapGuard<Value> held(value, vm.heap);
    const std::span<const Value> items = tuple_items(value);
    if (auto e = memory_room_error(vm, items.size())) return std::unexpected(std::move(*e));
    std::vector<Value> converted;
    converted.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        converted.push_back(i < count && items[i].is_none() ? builtin_type_value(Type::NoneType)
                                                            : clone_value(items[i], vm.heap));
    return allocate_tuple(converted, vm.heap);
}

ValueResult subscript_annotated(VM& vm, const Value& marker, Value key) {
    if (!is_kind(key, HeapKind::Tuple) || tuple_items(key).size() < 2) {
        vm.heap.release(key);
        return std::unexpected(
            type_error("Annotated[...] should be used with at least two arguments (a type and an annotation)."));
    }
    ValueResult converted = convert_none_args(vm, key, 1);
    if (!converted) return converted;
    HeapGuard<Value> outer(*converted, vm.heap);
    const std::span<const Value> items = tuple_items(outer.get());
    if (!is_kind(items[0], HeapKind::GenericAlias) ||
        !is_marker_named(items[0].entry()->data<GenericAlias>().origin, "Annotated"))
        return new_alias(vm, marker, outer.take());
    // Annotated[Annotated[t, a], b] is Annotated[t, a, b].
    const std::span<const Value> inner = alias_args(items[0].entry()->data<GenericAlias>());
    if (auto e = memory_room_error(vm, inner.size() + items.size() - 1)) return std::unexpected(std::move(*e));
    std::vector<Value> flat;
    flat.reserve(inner.size() + items.size() - 1);
    for (const Value& v : inner) flat.push_back(clone_value(v, vm.heap));
    for (size_t i = 1; i < items.size(); ++i) flat.push_back(clone_value(items[i], vm.heap));
    return new_alias(vm, marker, allocate_tuple(flat, vm.heap));
}

ValueResult subscript_callable(VM& vm, const Value& marker, Value key) {
    HeapGuard<Value> held(key, vm.heap);
    if (!is_kind(key, HeapKind::Tuple) || tuple_items(key).size() != 2)
        return std::unexpected(type_error("Callable must be used as Callable[[arg, ...], result]."));
    const std::span<const Value> pair = tuple_items(key);
    std::vector<Value> items;
    if (is_kind(pair[0], HeapKind::List)) {
        const std::vector<Value>& parameters = pair[0].entry()->data<List>().items;
        if (auto e = memory_room_error(vm, parameters.size())) return std::unexpected(std::move(*e));
        for (const Value& v : parameters) items.push_back(clone_value(v, vm.heap));
    } else {
        items.push_back(clone_value(pair[0], vm.heap));
    }
    items.push_back(clone_value(pair[1], vm.heap));
    ValueResult args = convert_none_args(vm, allocate_tuple(items, vm.heap), kAll);
    if (!args) return args;
    return new_alias(vm, marker, *args);
}

ValueResult subscript_single(VM& vm, const Value& marker, Value key) {
    if (is_kind(key, HeapKind::Tuple) && tuple_items(key).size() != 1) {
        HeapGuard<Value> held(key, vm.heap);
        auto shown = py_repr_text(vm, key);
        if (!shown) return std::unexpected(std::move(shown.error()));
        return std::unexpected(
            type_error(fmt::format("typing.{} accepts only single type. Got {}.", marker_name(marker), *shown)));
    }
    ValueResult args = convert_none_args(vm, key, kAll);
    if (!args) return args;
    return new_alias(vm, marker, *args);
}

bool is_literal_alias(const Value& v) {
    return is_kind(v, HeapKind::GenericAlias) && is_marker_named(v.entry()->data<GenericAlias>().origin, "Literal");
}

// Literal[...]: the items in order, nested Literal aliases flattened into their arguments, and
// every item that has the type of an earlier kept item and is identical or equal to it dropped.
ValueResult subscript_literal(VM& vm, const Value& marker, Value key) {
    HeapGuard<std::vector<Value>> items(std::vector<Value>{}, vm.heap);
    if (is_kind(key, HeapKind::Tuple)) {
        HeapGuard<Value> held(key, vm.heap);
        const std::span<const Value> given = tuple_items(key);
        if (auto e = memory_room_error(vm, given.size())) return std::unexpected(std::move(*e));
        items->reserve(given.size());
        for (const Value& v : given) items->push_back(clone_value(v, vm.heap));
    } else {
        items->push_back(key);
    }

    uint64_t counted = 0;
    for (const Value& v : items.get()) {
        const uint64_t n = is_literal_alias(v) ? alias_args(v.entry()->data<GenericAlias>()).size() : 1;
        counted = counted > UINT64_MAX - n ? UINT64_MAX : counted + n;
    }
    if (auto e = memory_room_error(vm, counted, 32)) return std::unexpected(std::move(*e));
    HeapGuard<std::vector<Value>> flat(std::vector<Value>{}, vm.heap);
    flat->reserve(static_cast<size_t>(counted));
    std::vector<Value> given = std::move(items.get());
    items->clear();
    for (size_t i = 0; i < given.size(); ++i) {
        if (auto e = check_time_every_64(vm, i)) {
            release_value_vec(std::vector<Value>(given.begin() + static_cast<std::ptrdiff_t>(i), given.end()), vm.heap);
            return std::unexpected(std::move(*e));
        }
        if (is_literal_alias(given[i])) {
            for (const Value& v : alias_args(given[i].entry()->data<GenericAlias>())) flat->push_back(clone_value(v, vm.heap));
            vm.heap.release(given[i]);
        } else {
            flat->push_back(given[i]);
        }
    }

    // Kept items by Python type and hash (positions in `kept`, in order); unhashable ones apart.
    HeapGuard<std::vector<Value>> kept(std::vector<Value>{}, vm.heap);
    std::vector<std::pair<TypeRef, std::vector<size_t>>> buckets;
    std::unordered_map<uint64_t, std::vector<size_t>> by_hash;  // hash -> indices into `buckets`
    std::vector<size_t> unhashable;
    std::vector<Value> pending = std::move(flat.get());
    flat->clear();
    for (size_t i = 0; i < pending.size(); ++i) {
        auto fail = [&](RunError error) -> ValueResult {
            release_value_vec(std::vector<Value>(pending.begin() + static_cast<std::ptrdiff_t>(i), pending.end()), vm.heap);
            return std::unexpected(std::move(error));
        };
        if (auto e = check_time_every_64(vm, i)) return fail(std::move(*e));
        const Value item = pending[i];
        HashOutcome hash = hash_of(item, vm);
        if (!hash) return fail(std::move(hash.error()));
        const TypeRef type = value_py_type(item, vm.heap, vm.interns);
        std::vector<size_t>* candidates = &unhashable;
        if (*hash) {
            std::vector<size_t>& slots = by_hash[**hash];
            candidates = nullptr;
            for (size_t b : slots)
                if (buckets[b].first == type) candidates = &buckets[b].second;
            if (!candidates) {
                slots.push_back(buckets.size());
                buckets.push_back({type, {}});
                candidates = &buckets.back().second;
            }
        }
        bool duplicate = false;
        for (size_t j = 0; j < candidates->size() && !duplicate; ++j) {
            const Value earlier = kept.get()[(*candidates)[j]];
            if (!*hash && value_py_type(earlier, vm.heap, vm.interns) != type) continue;
            auto equal = py_eq_bool(vm, earlier, item);
            if (!equal) return fail(std::move(equal.error()));
            duplicate = *equal;
        }
        if (duplicate) {
            vm.heap.release(item);
            continue;
        }
        candidates->push_back(kept->size());
        kept->push_back(item);
    }
    return new_alias(vm, marker, allocate_tuple(kept.take(), vm.heap));
}

// A special form's subscription; none for a marker that is no form of this kind.
std::optional<ValueResult> subscript_special_form(VM& vm, const Value& marker, const Value& key) {
    if (!is_parameterisable_marker(marker.marker_id())) return std::nullopt;
    const std::string_view name = marker_name(marker);
    if (name == "Annotated") return subscript_annotated(vm, marker, clone_value(key, vm.heap));
    if (name == "Callable") return subscript_callable(vm, marker, clone_value(key, vm.heap));
    if (name == "ClassVar" || name == "Final") return subscript_single(vm, marker, clone_value(key, vm.heap));
    if (name == "Literal") return subscript_literal(vm, marker, clone_value(key, vm.heap));
    if (is_plain_form(name)) {
        ValueResult args = convert_none_args(vm, clone_value(key, vm.heap), kAll);
        if (!args) return args;
        return new_alias(vm, marker, *args);
    }
    return std::nullopt;
}

ValueResult subscript_marker(VM& vm, const Value& marker, const Value& key) {
    if (std::optional<ValueResult> alias = subscript_special_form(vm, marker, key)) return std::move(*alias);
    const std::string_view name = marker_name(marker);
    if (name == "Optional") return subscript_optional(vm, key);
    if (name == "Any") return std::unexpected(type_error("type 'Any' is not subscriptable"));
    if (name == "TypeVar") return std::unexpected(type_error("type 'typing.TypeVar' is not subscriptable"));
    if (name == "Generic" || name == "Protocol")
        return std::unexpected(type_error(fmt::format(
            "Parameters to {}[...] must all be type variables or parameter specification variables.", name)));
    const uint16_t id = marker.marker_id();
    if (id == sid(StaticStrings::Missing)) return std::unexpected(type_error_not_subscriptable("dataclasses._MISSING_TYPE"));
    if (id == sid(StaticStrings::Stdout) || id == sid(StaticStrings::Stderr))
        return std::unexpected(type_error_not_subscriptable("_io.TextIOWrapper"));
    return std::unexpected(type_error(fmt::format("typing.{} is not subscriptable", name)));
}

// What __origin__ gives: the builtin type, the annotated type of an Annotated alias, the builtin
// class a typing form names, or the form itself (a new reference).
Value origin_value(VM& vm, const GenericAlias& alias) {
    if (!alias.origin.is(ValueKind::Marker)) return clone_value(alias.origin, vm.heap);
    const std::string_view name = marker_name(alias.origin);
    if (name == "Annotated") {
        const std::span<const Value> args = alias_args(alias);
        ORVIK_ASSERT_MSG(!args.empty(), "an Annotated alias has its type");
        return clone_value(args[0], vm.heap);
    }
    if (name == "Dict") return builtin_type_value(Type::Dict);
    if (name == "FrozenSet") return builtin_type_value(Type::FrozenSet);
    if (name == "List") return builtin_type_value(Type::List);
    if (name == "Set") return builtin_type_value(Type::Set);
    if (name == "Tuple") return builtin_type_value(Type::Tuple);
    if (name == "Type") return builtin_type_value(Type::Type);
    return alias.origin;
}

bool is_dunder(std::string_view name) { return name.size() > 4 && name.starts_with("__") && name.ends_with("__"); }

}  // namespace

namespace {

// The TypeError of instantiating a special form other than Annotated.
RunError cannot_instantiate(std::string_view form) {
    // The abstract collection forms name the methods a class would have to implement.
    static constexpr std::pair<std::string_view, std::string_view> kAbstract[] = {
        {"Callable", "'__call__'"},
        {"Generator", "'send', 'throw'"},
        {"Iterable", "'__iter__'"},
        {"Iterator", "'__next__'"},
        {"Mapping", "'__getitem__', '__iter__', '__len__'"},
        {"Sequence", "'__getitem__', '__len__'"},
    };
    for (const auto& [name, methods] : kAbstract)
        if (form == name)
            return type_error(fmt::format("Can't instantiate abstract class {} without an implementation for abstract {} {}",
                                          name, methods.find(',') == std::string_view::npos ? "method" : "methods",
                                          methods));
    static constexpr std::string_view kConcrete[] = {"Dict", "FrozenSet", "List", "Set", "Tuple", "Type"};
    for (std::string_view name : kConcrete) {
        if (form != name) continue;
        std::string lower(name);
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return type_error(fmt::format("Type {} cannot be instantiated; use {}() instead", name, lower));
    }
    return type_error(fmt::format("Cannot instantiate typing.{}", form));
}

}  // namespace

CallOutcome generic_alias_call(VM& vm, const Value& alias, ArgValues&& args) {
    const GenericAlias& a = alias.entry()->data<GenericAlias>();
    if (!a.origin.is(ValueKind::Marker)) return call_value(vm, a.origin, std::move(args));
    const std::string_view form = marker_name(a.origin);
    if (form == "Annotated") {
        const std::span<const Value> items = alias_args(a);
        ORVIK_ASSERT_MSG(!items.empty(), "an Annotated alias has its type");
        HeapGuard<Value> callee(clone_value(items[0], vm.heap), vm.heap);
        return call_value(vm, callee.get(), std::move(args));
    }
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(cannot_instantiate(form));
}

CallOutcome generic_alias_call_method(VM& vm, const Value& alias, StringId name, ArgValues&& args) {
    const GenericAlias& a = alias.entry()->data<GenericAlias>();
    const std::string_view text = vm.string_text(name);
    const auto read_and_call = [&]() -> CallOutcome {
        ValueResult attribute = generic_alias_getattr(vm, alias, name);
        if (!attribute) {
            drop_with_heap(std::move(args), vm.heap);
            return std::unexpected(std::move(attribute.error()));
        }
        HeapGuard<Value> callee(*attribute, vm.heap);
        return call_value(vm, callee.get(), std::move(args));
    };
    if (text == "__args__" || text == "__metadata__" || text == "__origin__" || text == "__parameters__")
        return read_and_call();
    if (!a.origin.is(ValueKind::Marker)) return py_call_attr(vm, a.origin, StrKey::interned(name), std::move(args));
    HeapGuard<Value> origin(origin_value(vm, a), vm.heap);
    if (!is_dunder(text) && !origin.get().is(ValueKind::Marker))
        return py_call_attr(vm, origin.get(), StrKey::interned(name), std::move(args));
    return read_and_call();
}

std::optional<ValueResult> subscript_type_form(VM& vm, const Value& container, const Value& key) {
    if (container.is(ValueKind::Marker)) return subscript_marker(vm, container, key);
    const std::optional<Type> type = as_builtin_type(container);
    if (!type) return std::nullopt;
    if (is_generic_type(*type)) return new_alias(vm, container, clone_value(key, vm.heap));
    if (*type == Type::Union) return subscript_union(vm, key);
    return std::unexpected(type_error_not_subscriptable_type(type_name(*type)));
}

RunError generic_alias_getitem_error(VM& vm, const Value& alias) {
    auto shown = py_repr_text(vm, alias);
    if (!shown) return std::move(shown.error());
    return type_error(fmt::format("{} is not a generic class", *shown));
}

ValueResult generic_alias_getattr(VM& vm, const Value& alias, StringId name) {
    const GenericAlias& a = alias.entry()->data<GenericAlias>();
    const std::string_view text = vm.string_text(name);
    const bool annotated = is_marker_named(a.origin, "Annotated");
    if (text == "__args__") {
        if (!annotated) return clone_value(a.args, vm.heap);
        const Value first = origin_value(vm, a);
        return allocate_tuple(std::span<const Value>(&first, 1), vm.heap);
    }
    if (text == "__metadata__" && annotated) {
        const std::span<const Value> args = alias_args(a);
        if (auto e = memory_room_error(vm, args.size() - 1)) return std::unexpected(std::move(*e));
        std::vector<Value> metadata;
        for (size_t i = 1; i < args.size(); ++i) metadata.push_back(clone_value(args[i], vm.heap));
        return allocate_tuple(metadata, vm.heap);
    }
    if (text == "__origin__") return origin_value(vm, a);
    if (text == "__parameters__") return allocate_tuple({}, vm.heap);
    if (!a.origin.is(ValueKind::Marker)) return py_getattr(vm, a.origin, name);
    if (is_dunder(text)) return std::unexpected(RunError::exc(ExcType::AttributeError, std::string(text)));
    HeapGuard<Value> origin(origin_value(vm, a), vm.heap);
    if (origin.get().is(ValueKind::Marker)) {
        const std::string_view form = marker_name(origin.get());
        for (std::string_view abstract : {"Callable", "Generator", "Iterable", "Iterator", "Mapping", "Sequence"})
            if (form == abstract) return std::unexpected(attribute_error_type_object(form, text));
        return std::unexpected(RunError::exc(ExcType::AttributeError, std::string(text)));
    }
    return py_getattr(vm, origin.get(), name);
}

namespace {

// Literal equality: every argument of `a` matches one of `b` of the same type that is identical or
// equal to it, and the counts agree. Every argument must be hashable.
std::expected<bool, RunError> literal_args_eq(VM& vm, std::span<const Value> a, std::span<const Value> b) {
    if (auto e = memory_room_error(vm, a.size() + b.size())) return std::unexpected(std::move(*e));
    std::vector<uint64_t> hashes;
    hashes.reserve(a.size() + b.size());
    size_t step = 0;
    for (std::span<const Value> side : {a, b})
        for (const Value& v : side) {
            if (auto e = check_time_every_64(vm, step++)) return std::unexpected(std::move(*e));
            HashOutcome h = hash_of(v, vm);
            if (!h) return std::unexpected(std::move(h.error()));
            // The arguments are compared as a set of (value, type) pairs: the pair is named.
            if (!*h)
                return std::unexpected(type_error_set_element(
                    "tuple", fmt::format("unhashable type: '{}'", type_name_text(v, vm.heap, vm.interns))));
            hashes.push_back(**h);
        }
    if (a.size() != b.size()) return false;
    std::unordered_map<uint64_t, std::vector<size_t>> theirs;
    for (size_t j = 0; j < b.size(); ++j) theirs[hashes[a.size() + j]].push_back(j);
    for (size_t i = 0; i < a.size(); ++i) {
        if (auto e = check_time_every_64(vm, i)) return std::unexpected(std::move(*e));
        auto found = theirs.find(hashes[i]);
        if (found == theirs.end()) return false;
        const TypeRef type = value_py_type(a[i], vm.heap, vm.interns);
        bool matched = false;
        for (size_t j : found->second) {
            if (value_py_type(b[j], vm.heap, vm.interns) != type) continue;
            auto equal = py_eq_bool(vm, a[i], b[j]);
            if (!equal) return std::unexpected(std::move(equal.error()));
            if ((matched = *equal)) break;
        }
        if (!matched) return false;
    }
    return true;
}

uint64_t type_word(const TypeRef& t) {
    return t.is_class() ? (uint64_t{1} << 32) | t.class_id.value : static_cast<uint64_t>(t.builtin);
}

}  // namespace

std::optional<std::expected<bool, RunError>> generic_alias_eq(VM& vm, const Value& alias, const Value& other) {
    if (!is_kind(alias, HeapKind::GenericAlias) || !is_kind(other, HeapKind::GenericAlias)) return std::nullopt;
    DataDepthScope depth(vm);
    if (depth.at_limit()) return std::unexpected(RunError::exc(ExcType::RecursionError, "maximum recursion depth exceeded"));
    HeapGuard<Value> left(clone_value(alias, vm.heap), vm.heap), right(clone_value(other, vm.heap), vm.heap);
    const GenericAlias& a = alias.entry()->data<GenericAlias>();
    const GenericAlias& b = other.entry()->data<GenericAlias>();
    if (!is_identical(a.origin, b.origin)) return false;
    HeapGuard<Value> a_args(clone_value(a.args, vm.heap), vm.heap), b_args(clone_value(b.args, vm.heap), vm.heap);
    if (is_marker_named(a.origin, "Literal")) return literal_args_eq(vm, alias_args(a), alias_args(b));
    if (is_identical(a.args, b.args)) return true;
    return py_eq_bool(vm, a_args.get(), b_args.get());
}

HashOutcome generic_alias_hash(VM& vm, const Value& alias) {
    HeapGuard<Value> held(clone_value(alias, vm.heap), vm.heap);
    const GenericAlias& a = alias.entry()->data<GenericAlias>();
    hash::SipHasher13 hasher;
    if (std::optional<Type> t = as_builtin_type(a.origin)) {
        hasher.write_u8(0);
        hasher.write_u64(static_cast<uint64_t>(*t));
    } else if (a.origin.is(ValueKind::Marker)) {
        hasher.write_u8(1);
        hasher.write_str(marker_name(a.origin));
    } else {
        hasher.write_u8(2);
        hasher.write_u64(a.origin.heap_id().value);
    }
    if (is_marker_named(a.origin, "Literal")) {
        // Each argument contributes its hash and its type; the sum does not depend on the order.
        uint64_t sum = 0;
        const std::span<const Value> args = alias_args(a);
        for (size_t i = 0; i < args.size(); ++i) {
            if (auto e = check_time_every_64(vm, i)) return std::unexpected(std::move(*e));
            HashOutcome h = hash_of(args[i], vm);
            if (!h || !*h) return h;
            hash::SipHasher13 pair;
            pair.write_u64(**h);
            pair.write_u64(type_word(value_py_type(args[i], vm.heap, vm.interns)));
            sum += pair.finish();
        }
        hasher.write_u64(sum);
    } else {
        HashOutcome h = hash_of(a.args, vm);
        if (!h || !*h) return h;
        hasher.write_u64(**h);
    }
    const uint64_t digest = hasher.finish();
    return digest == 0 ? 1 : digest;
}

}  // namespace orvik
