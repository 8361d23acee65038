#include "orvik/objects/union.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/operators/operators.h"
#include "orvik/repr/repr.h"
#include "orvik/runtime/loop_limits.h"
#include "orvik/runtime/static_strings.h"
#include "orvik/types/tuple.h"
#include "orvik/types/typing.h"
#include "orvik_hash/siphash.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

using ValueResult = std::expected<Value, RunError>;

std::span<const Value> members_of(const Value& u) {
    const Value& args = u.entry()->data<Union>().args;
    if (!is_kind(args, HeapKind::Tuple)) ORVIK_UNREACHABLE("Union::args is always a tuple");
    return args.entry()->data<Tuple>().items();
}

// The memory and time checks of the long loops, made before every 64th step.
std::optional<RunError> periodic_check(VM& vm, size_t i) {
    if ((i & 63) != 63) return std::nullopt;
    return limits_error(vm);
}

// New references to a tuple's items, after the memory check.
std::expected<std::vector<Value>, RunError> tuple_items_to_vec(VM& vm, const Value& tuple) {
    const std::span<const Value> items = tuple.entry()->data<Tuple>().items();
    if (auto e = memory_room_error(vm, items.size())) return std::unexpected(std::move(*e));
    std::vector<Value> out;
    out.reserve(items.size());
    for (const Value& v : items) out.push_back(clone_value(v, vm.heap));
    return out;
}

// Appends `value` (borrowed; None standing for NoneType) unless a member is identical or equal
// to it.
std::optional<RunError> add_member(VM& vm, std::vector<Value>& members, Value value) {
    if (value.is_none()) value = builtin_type_value(Type::NoneType);
    for (size_t i = 0; i < members.size(); ++i) {
        if (auto e = periodic_check(vm, i)) return e;
        auto present = py_eq_bool(vm, members[i], value);
        if (!present) return std::move(present.error());
        if (*present) return std::nullopt;
    }
    members.push_back(clone_value(value, vm.heap));
    return std::nullopt;
}

enum class Operand : uint8_t { Union, TypeLike, None, Other };

Operand operand_class(const Value& v) {
    if (v.is_none()) return Operand::None;
    if (as_builtin_type(v)) return Operand::TypeLike;
    if (v.is(ValueKind::Marker)) {
        const uint16_t id = v.marker_id();
        if (id == sid(StaticStrings::Missing) || id == sid(StaticStrings::Stdout) || id == sid(StaticStrings::Stderr))
            return Operand::Other;
        return Operand::TypeLike;
    }
    if (!v.is_ref()) return Operand::Other;
    switch (v.entry()->kind()) {
        case HeapKind::Union: return Operand::Union;
        case HeapKind::Class:
        case HeapKind::NamedTupleClass:
        case HeapKind::HostClassType:
        case HeapKind::GenericAlias:
        case HeapKind::ForwardRef: return Operand::TypeLike;
        default: return Operand::Other;
    }
}

}  // namespace

ValueResult union_from_members(VM& vm, std::vector<Value> given) {
    HeapGuard<std::vector<Value>> members(std::vector<Value>{}, vm.heap);
    for (size_t i = 0; i < given.size(); ++i) {
        std::optional<RunError> error = periodic_check(vm, i);
        if (!error) {
            const Value v = given[i];
            if (is_kind(v, HeapKind::Union)) {
                const std::span<const Value> nested = members_of(v);
                error = memory_room_error(vm, nested.size());
                for (size_t j = 0; j < nested.size() && !error; ++j) error = add_member(vm, members.get(), nested[j]);
            } else {
                error = add_member(vm, members.get(), v);
            }
        }
        if (error) {
            release_value_vec(std::vector<Value>(given.begin() + static_cast<std::ptrdiff_t>(i), given.end()), vm.heap);
            return std::unexpected(std::move(*error));
        }
        vm.heap.release(given[i]);
    }
    ORVIK_ASSERT_MSG(!members->empty(), "a union is built from at least one member");
    if (members->size() == 1) {
        std::vector<Value> single = members.take();
        return single[0];
    }
    const Value args = allocate_tuple(members.take(), vm.heap);
    return vm.heap.allocate_value(Union{args});
}

std::optional<ValueResult> union_or(VM& vm, const Value& left, const Value& right) {
    const Operand l = operand_class(left), r = operand_class(right);
    bool build = false;
    if (l == Operand::Union) build = true;
    else if (l == Operand::Other) build = r == Operand::Union;
    else build = r == Operand::Union || (r != Operand::Other && !(l == Operand::None && r == Operand::None));
    if (!build) return std::nullopt;
    return union_from_members(vm, {clone_value(left, vm.heap), clone_value(right, vm.heap)});
}

ValueResult subscript_union(VM& vm, const Value& key) {
    if (!is_kind(key, HeapKind::Tuple)) return union_from_members(vm, {clone_value(key, vm.heap)});
    if (key.entry()->data<Tuple>().items().empty()) return std::unexpected(type_error("Cannot take a Union of no types."));
    auto members = tuple_items_to_vec(vm, key);
    if (!members) return std::unexpected(std::move(members.error()));
    return union_from_members(vm, std::move(*members));
}

ValueResult subscript_optional(VM& vm, const Value& key) {
    if (is_kind(key, HeapKind::Tuple)) {
        auto shown = py_repr_text(vm, key);
        if (!shown) return std::unexpected(std::move(shown.error()));
        return std::unexpected(type_error(fmt::format("typing.Optional requires a single type. Got {}.", *shown)));
    }
    return union_from_members(vm, {clone_value(key, vm.heap), Value::none()});
}

RunError union_new_error() { return type_error("cannot create 'typing.Union' instances"); }

std::optional<std::expected<bool, RunError>> union_eq(VM& vm, const Value& u, const Value& other) {
    if (!is_kind(u, HeapKind::Union) || !is_kind(other, HeapKind::Union)) return std::nullopt;
    HeapGuard<Value> left(clone_value(u, vm.heap), vm.heap), right(clone_value(other, vm.heap), vm.heap);
    const std::span<const Value> ours = members_of(u), theirs = members_of(other);
    if (ours.size() != theirs.size()) return false;
    for (const Value& m : ours) {
        bool found = false;
        for (size_t j = 0; j < theirs.size() && !found; ++j) {
            if (auto e = periodic_check(vm, j)) return std::unexpected(std::move(*e));
            auto equal = py_eq_bool(vm, m, theirs[j]);
            if (!equal) return std::unexpected(std::move(equal.error()));
            found = *equal;
        }
        if (!found) return false;
    }
    return true;
}

HashOutcome union_hash(VM& vm, const Value& u) {
    HeapGuard<Value> held(clone_value(u, vm.heap), vm.heap);
    const std::span<const Value> members = members_of(u);
    uint64_t sum = members.size();
    for (size_t i = 0; i < members.size(); ++i) {
        if (auto e = periodic_check(vm, i)) return std::unexpected(std::move(*e));
        HashOutcome h = hash_of(members[i], vm);
        if (!h) return h;
        if (!*h) return std::nullopt;
        // Stored hashes are the complement of the Python-level ones.
        const uint64_t member_hash = ~**h;
        hash::SipHasher13 hasher;
        hasher.write_u64(member_hash);
        sum += std::min<uint64_t>(hasher.finish(), UINT64_MAX - 1);
    }
    int64_t python_hash = static_cast<int64_t>(sum);
    if (python_hash == -1) python_hash = -2;
    return ~static_cast<uint64_t>(python_hash);
}

std::optional<Value> union_getattr(VM& vm, const Value& u, StringId name) {
    const std::string_view text = vm.string_text(name);
    if (text == "__args__") return clone_value(u.entry()->data<Union>().args, vm.heap);
    if (text == "__origin__") return builtin_type_value(Type::Union);
    if (text == "__parameters__") return allocate_tuple({}, vm.heap);
    return std::nullopt;
}

RunError union_getitem_error(VM& vm, const Value& u) {
    auto shown = py_repr_text(vm, u);
    if (!shown) return std::move(shown.error());
    return type_error(fmt::format("{} is not a generic class", *shown));
}

}  // namespace orvik
