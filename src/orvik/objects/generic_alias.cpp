#include "orvik/objects/generic_alias.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "orvik/builtin_type.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/objects/getattr.h"
#include "orvik/repr/repr.h"
#include "orvik/run_error.h"
#include "orvik/static_strings.h"
#include "orvik/types/list.h"
#include "orvik/types/tuple.h"
#include "orvik/types/typing.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

using ValueResult = std::expected<Value, RunError>;

bool is_kind(const Value& v, HeapKind kind) { return v.is_ref() && v.entry()->kind() == kind; }

RunError type_error(std::string message) { return RunError::exc(ExcType::TypeError, std::move(message)); }

std::span<const Value> tuple_items(const Value& v) { return v.entry()->data<Tuple>().items(); }

std::span<const Value> alias_args(const GenericAlias& alias) {
    if (!is_kind(alias.args, HeapKind::Tuple)) ORVIK_UNREACHABLE("GenericAlias::args is always a tuple");
    return tuple_items(alias.args);
}

// The builtin classes that can be subscribed.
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

std::string_view marker_name(const Value& marker) { return static_string_text(marker.marker_id()); }

bool is_marker_named(const Value& v, std::string_view name) { return v.is(ValueKind::Marker) && marker_name(v) == name; }

bool is_plain_form(std::string_view name) {
    for (std::string_view form : {"Dict", "FrozenSet", "Generator", "Iterable", "Iterator", "List", "Mapping", "Sequence",
                                  "Set", "Tuple", "Type"})
        if (name == form) return true;
    return false;
}

std::optional<RunError> check_memory(VM& vm, uint64_t values) {
    if (auto violation = vm.heap.tracker().check_memory(values * 16)) return resource_error_into_exception(*violation);
    return std::nullopt;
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
    if (auto e = check_memory(vm, items.size())) return std::unexpected(std::move(*e));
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
    if (auto e = check_memory(vm, inner.size() + items.size() - 1)) return std::unexpected(std::move(*e));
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
        if (auto e = check_memory(vm, parameters.size())) return std::unexpected(std::move(*e));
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

// A special form's subscription; none for a marker that is no form of this kind.
std::optional<ValueResult> subscript_special_form(VM& vm, const Value& marker, const Value& key) {
    const std::string_view name = marker_name(marker);
    if (name == "Annotated") return subscript_annotated(vm, marker, clone_value(key, vm.heap));
    if (name == "Callable") return subscript_callable(vm, marker, clone_value(key, vm.heap));
    if (name == "ClassVar" || name == "Final") return subscript_single(vm, marker, clone_value(key, vm.heap));
    if (name == "Literal") return ValueResult(std::unexpected(not_available_error("Literal[...]")));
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
    if (name == "Optional") return std::unexpected(not_available_error("Optional[...]"));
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

std::optional<ValueResult> subscript_type_form(VM& vm, const Value& container, const Value& key) {
    if (container.is(ValueKind::Marker)) return subscript_marker(vm, container, key);
    const std::optional<Type> type = as_builtin_type(container);
    if (!type) return std::nullopt;
    if (is_generic_type(*type)) return new_alias(vm, container, clone_value(key, vm.heap));
    if (*type == Type::Union) return std::unexpected(not_available_error("Union[...]"));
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
        if (auto e = check_memory(vm, args.size() - 1)) return std::unexpected(std::move(*e));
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

}  // namespace orvik
