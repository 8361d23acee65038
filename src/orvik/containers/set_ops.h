// Set and frozenset element operations on their hash tables.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/intern/str_key.h"
#include "orvik/types/hash_entries.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;
class Heap;

// Adds `element` (consumed) under `hash` unless an equal element is present (then it is
// released): true when added. The memory pre-check for one more 24-byte entry runs first.
std::expected<bool, RunError> set_insert_hashed(SetStorage& set, Value element, uint64_t hash, VM& vm);
// The same, hashing the element as a set element ("cannot use '{}' as a set element ({})").
std::expected<bool, RunError> set_add_value(SetStorage& set, Value element, VM& vm);
// Removes the element equal to `element` (borrowed): whether one was present (it is released).
std::expected<bool, RunError> set_remove_value(SetStorage& set, const Value& element, VM& vm);
// add, remove and discard of a set (`self` borrowed, `element` consumed): None, or the error of
// hashing, comparing, the memory pre-check, or remove's KeyError of a missing element.
enum class SetElementMethod : uint8_t { Add, Remove, Discard };
std::expected<Value, RunError> set_element_method(VM& vm, const Value& self, SetElementMethod method, Value element);
// The method `name` of a set or frozenset (a `Ref`) called with `args` (consumed on every path).
std::expected<Value, RunError> call_set_method(const Value& set, VM& vm, const StrKey& name, ArgValues&& args);

// Releases every element and frees the table.
void release_set_storage(SetStorage&& set, Heap& heap);

// ---- the set algebra over storages ----
//
// Elements carried from one storage into another keep their stored hash and go in through
// `set_insert_hashed`. Walks over a storage re-read the entry vector at every step (user `__eq__`
// may change a live set meanwhile) and fail with RuntimeError "Set changed size during iteration"
// when its live count changes; the time limit is checked every 64 elements.

// How a failure to hash a new element is worded: "cannot use '{}' as a set element ({})", "...
// as a dict key ...", or the bare "unhashable type: '{}'" with every hashing error unchanged.
enum class SetHashMode : uint8_t { SetElement, DictKey, Plain };
enum class SetOp : uint8_t { Union, Intersection, Difference, SymmetricDifference };
enum class SetRelation : uint8_t { IsSubset, IsSuperset, IsDisjoint };

// The hash of a new element in `mode`.
std::expected<uint64_t, RunError> set_element_hash(const Value& element, VM& vm, SetHashMode mode);
// A compacted copy of the live elements (new references, stored hashes kept), after the memory
// pre-check of its allocation.
std::expected<SetStorage, RunError> set_storage_clone(const SetStorage& table, VM& vm);
// A new storage of any value's items: a set or frozenset is copied (not hashed again); any other
// iterable is collected and each item added with `mode`.
std::expected<SetStorage, RunError> set_from_iterable(VM& vm, const Value& iterable, SetHashMode mode);
// The four operations on two storages, each counted as one nesting level. The intersection walks
// the storage with fewer elements (the right one on equal lengths) and keeps its element objects.
std::expected<SetStorage, RunError> set_combine(VM& vm, SetOp op, const SetStorage& left, const SetStorage& right);
// Whether every element of `a` is in `b` (one nesting level; no length test).
std::expected<bool, RunError> set_is_subset(VM& vm, const SetStorage& a, const SetStorage& b);
// Whether the storages share no element: the smaller is walked (`a` on equal lengths).
std::expected<bool, RunError> set_is_disjoint(VM& vm, const SetStorage& a, const SetStorage& b);
// `set OP iterable` in method form (`a` the receiver's storage): the iterable collected with the
// mode the operation uses (Plain for the intersection), then combined.
std::expected<SetStorage, RunError> set_algebra_with_iterable(VM& vm, SetOp op, const SetStorage& a, const Value& other);
// issubset / issuperset / isdisjoint with any iterable.
std::expected<bool, RunError> set_relation_with_iterable(VM& vm, SetRelation relation, const SetStorage& a,
                                                         const Value& other);
// The storage of a set-like right operand of the operators: a set or frozenset copied, a dict's
// keys or items view collected; none for any other value.
std::optional<std::expected<SetStorage, RunError>> set_operand_storage(VM& vm, const Value& operand);
// A new storage of a keys view's keys or an items view's (key, value) tuples, each hashed again
// as a set element, under one nesting level and the dict walk's change detection.
std::expected<SetStorage, RunError> dict_view_to_set(VM& vm, const Value& view);
// Adds every element of `source` to `target` with its stored hash (both storages borrowed; the
// source is a storage no user code can reach).
std::expected<void, RunError> set_add_all(VM& vm, SetStorage& target, const SetStorage& source);
// Removes the element equal to `element` found under `hash`: whether one was removed.
std::expected<bool, RunError> set_discard_hashed(SetStorage& set, const Value& element, uint64_t hash, VM& vm);
// The in-place operators |= &= -= ^= of the set `self` (a `Ref`) with a set or frozenset `other`:
// false (not handled) for any other operand.
std::expected<bool, RunError> set_update_in_place(VM& vm, SetOp op, const Value& self, const Value& other);

}  // namespace orvik
