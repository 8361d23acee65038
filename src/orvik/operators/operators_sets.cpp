// The set arms of the operators: |, &, - and ^ of a set or frozenset with a set, a frozenset or a
// dict's keys or items view (the result has the left operand's kind), their in-place forms on a
// set (which accept exactly those right operands and decline the rest), equality, and the
// subset orderings; | & - ^ of a dict's keys or items view with any iterable on either side (a
// new set). Elements are found by hash and equality; the insertion is the containers'.
#include <vector>

#include "orvik/containers/hashing.h"
#include "orvik/containers/iteration.h"
#include "orvik/containers/probe.h"
#include "orvik/containers/set_ops.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/operators/operators_arms.h"
#include "orvik/types/dict.h"
#include "orvik/types/set.h"
#include "orvik/types/tuple.h"

namespace orvik {

namespace {

OpOutcome ok(Value v) { return std::optional<Value>(v); }
OpOutcome unsupported() { return std::optional<Value>(); }

Value counted(Value v) {
    if (v.is_ref()) ++v.entry()->refcount;
    return v;
}

bool is_set_kind(Value v) {
    return v.is_ref() && (v.entry()->kind() == HeapKind::Set || v.entry()->kind() == HeapKind::FrozenSet);
}

SetStorage& storage_of(Value v) {
    HeapEntry* e = v.entry();
    return e->kind() == HeapKind::Set ? e->data<Set>().table : e->data<FrozenSet>().table;
}

// The elements of an accepted right operand, each a counted value; none for any other operand.
std::optional<std::expected<std::vector<Value>, RunError>> elements_of(VM& vm, Value v) {
    if (!v.is_ref()) return std::nullopt;
    HeapEntry* e = v.entry();
    std::vector<Value> out;
    switch (e->kind()) {
        case HeapKind::Set:
        case HeapKind::FrozenSet:
            for (const SetEntry& s : storage_of(v).entries)
                if (!s.removed()) out.push_back(counted(s.value));
            return out;
        case HeapKind::DictKeysView:
        case HeapKind::DictItemsView: {
            const bool items = e->kind() == HeapKind::DictItemsView;
            const HeapId source = items ? e->data<DictItemsView>().source : e->data<DictKeysView>().source;
            const Dict& dict = vm.heap.get_entry(source).data<Dict>();
            for (const DictEntry& d : dict.table.entries) {
                if (d.removed()) continue;
                if (!items) {
                    out.push_back(counted(d.key));
                } else {
                    const Value pair[2] = {counted(d.key), counted(d.value)};
                    out.push_back(allocate_tuple(pair, vm.heap));
                }
            }
            return out;
        }
        default: return std::nullopt;
    }
}

void release_all(VM& vm, std::vector<Value>& values) {
    for (const Value& v : values) vm.heap.release(v);
    values.clear();
}

// Whether the storage holds `v` (the table's probe: by hash, then identity or equality).
std::expected<bool, RunError> storage_has(VM& vm, const SetStorage& table, Value v) {
    std::expected<uint64_t, RunError> hash = py_hash_checked(v, vm, HashUse::SetElement);
    if (!hash) return std::unexpected(std::move(hash.error()));
    ProbeResult found = table_probe(table, v, *hash, vm);
    if (!found) return std::unexpected(std::move(found.error()));
    return found->has_value();
}

// Builds the combination of `left` and the right elements (consumed) into a fresh set.
std::expected<Set, RunError> combine(VM& vm, BinaryOp op, const SetStorage& left, std::vector<Value>&& right) {
    Set out;
    const auto fail = [&](RunError e) -> std::expected<Set, RunError> {
        release_all(vm, right);
        for (const SetEntry& s : out.table.entries) vm.heap.release(s.value);
        return std::unexpected(std::move(e));
    };
    Set right_set;
    for (size_t i = 0; i < right.size(); ++i) {
        if (auto r = set_add_value(right_set.table, right[i], vm); !r) {
            // The failed element is released by the insertion; the ones after it here.
            for (size_t j = i + 1; j < right.size(); ++j) vm.heap.release(right[j]);
            right.clear();
            for (const SetEntry& s : right_set.table.entries) vm.heap.release(s.value);
            return fail(std::move(r.error()));
        }
    }
    right.clear();
    const auto add = [&](Value v) { return set_add_value(out.table, counted(v), vm); };
    std::optional<RunError> error;
    const auto keep_left = [&](bool wanted_in_right) {
        for (size_t i = 0; i < left.entries.size() && !error; ++i) {
            if (left.entries[i].removed()) continue;
            const Value v = counted(left.entries[i].value);
            auto in_right = storage_has(vm, right_set.table, v);
            if (!in_right) error.emplace(std::move(in_right.error()));
            else if (*in_right == wanted_in_right) {
                if (auto r = add(v); !r) error.emplace(std::move(r.error()));
            }
            vm.heap.release(v);
        }
    };
    switch (op) {
        case BinaryOp::Or:
            for (const SetEntry& s : left.entries)
                if (!error && !s.removed())
                    if (auto r = add(s.value); !r) error.emplace(std::move(r.error()));
            for (const SetEntry& s : right_set.table.entries)
                if (!error && !s.removed())
                    if (auto r = add(s.value); !r) error.emplace(std::move(r.error()));
            break;
        case BinaryOp::And: keep_left(true); break;
        case BinaryOp::Sub: keep_left(false); break;
        case BinaryOp::Xor:
            keep_left(false);
            for (size_t i = 0; i < right_set.table.entries.size() && !error; ++i) {
                const Value v = counted(right_set.table.entries[i].value);
                auto in_left = storage_has(vm, left, v);
                if (!in_left) error.emplace(std::move(in_left.error()));
                else if (!*in_left) {
                    if (auto r = add(v); !r) error.emplace(std::move(r.error()));
                }
                vm.heap.release(v);
            }
            break;
        default: ORVIK_UNREACHABLE("a set operator other than | & - ^");
    }
    for (const SetEntry& s : right_set.table.entries) vm.heap.release(s.value);
    if (error) return fail(std::move(*error));
    return out;
}

bool is_set_operator(BinaryOp op) {
    return op == BinaryOp::Or || op == BinaryOp::And || op == BinaryOp::Sub || op == BinaryOp::Xor;
}

}  // namespace

OpOutcome set_forward(VM& vm, BinaryOp op, Value self, Value other) {
    if (!is_set_kind(self) || !is_set_operator(op)) return unsupported();
    auto right = elements_of(vm, other);
    if (!right) return unsupported();
    if (!*right) return std::unexpected(std::move(right->error()));
    const bool frozen = self.entry()->kind() == HeapKind::FrozenSet;
    auto combined = combine(vm, op, storage_of(self), std::move(**right));
    if (!combined) return std::unexpected(std::move(combined.error()));
    if (frozen) return ok(vm.heap.allocate_value(FrozenSet{std::move(combined->table)}));
    return ok(vm.heap.allocate_value(std::move(*combined)));
}

OpOutcome view_binary(VM& vm, BinaryOp op, Value view, Value other, bool view_on_left) {
    if (!is_set_operator(op) || !view.is_ref()) return unsupported();
    const HeapKind kind = view.entry()->kind();
    if (kind != HeapKind::DictKeysView && kind != HeapKind::DictItemsView) return unsupported();
    std::vector<Value> view_elements = std::move(**elements_of(vm, view));
    std::expected<std::vector<Value>, RunError> other_elements = collect_iterable(vm, other);
    if (!other_elements) {
        release_all(vm, view_elements);
        return std::unexpected(std::move(other_elements.error()));
    }
    // The left operand's elements become a set first; the right ones are combined with it.
    std::vector<Value>& left = view_on_left ? view_elements : *other_elements;
    std::vector<Value>& right = view_on_left ? *other_elements : view_elements;
    Set left_set;
    for (size_t i = 0; i < left.size(); ++i) {
        if (auto r = set_add_value(left_set.table, left[i], vm); !r) {
            for (size_t j = i + 1; j < left.size(); ++j) vm.heap.release(left[j]);
            left.clear();
            release_all(vm, right);
            for (const SetEntry& e : left_set.table.entries) vm.heap.release(e.value);
            return std::unexpected(std::move(r.error()));
        }
    }
    left.clear();
    auto combined = combine(vm, op, left_set.table, std::move(right));
    for (const SetEntry& e : left_set.table.entries) vm.heap.release(e.value);
    if (!combined) return std::unexpected(std::move(combined.error()));
    return ok(vm.heap.allocate_value(std::move(*combined)));
}

std::expected<bool, RunError> set_inplace(VM& vm, BinaryOp op, Value& lhs, Value rhs) {
    if (!lhs.is_ref() || lhs.entry()->kind() != HeapKind::Set || !is_set_operator(op)) return false;
    // The same set on both sides: union and intersection keep it, the others empty it.
    if (lhs.entry() == (rhs.is_ref() ? rhs.entry() : nullptr)) {
        if (op == BinaryOp::Sub || op == BinaryOp::Xor) {
            SetStorage& table = storage_of(lhs);
            std::vector<SetEntry> old = table.take_entries();
            for (const SetEntry& s : old) vm.heap.release(s.value);
        }
        return true;
    }
    auto right = elements_of(vm, rhs);
    if (!right) return false;
    if (!*right) return std::unexpected(std::move(right->error()));
    auto combined = combine(vm, op, storage_of(lhs), std::move(**right));
    if (!combined) return std::unexpected(std::move(combined.error()));
    // The combination replaces the set's elements in the same object.
    SetStorage& table = storage_of(lhs);
    std::swap(table, combined->table);
    for (const SetEntry& s : combined->table.entries) vm.heap.release(s.value);
    return true;
}

std::optional<std::expected<bool, RunError>> set_equal(VM& vm, Value a, Value b) {
    if (!is_set_kind(a) || !is_set_kind(b)) return std::nullopt;
    const SetStorage& x = storage_of(a);
    const SetStorage& y = storage_of(b);
    if (x.live_count() != y.live_count()) return false;
    for (size_t i = 0; i < x.entries.size(); ++i) {
        if (x.entries[i].removed()) continue;
        const Value v = counted(x.entries[i].value);
        auto has = storage_has(vm, storage_of(b), v);
        vm.heap.release(v);
        if (!has || !*has) return has;
    }
    return true;
}

std::optional<std::expected<bool, RunError>> set_order(VM& vm, CmpOp op, Value a, Value b) {
    if (!is_set_kind(a) || !is_set_kind(b)) return std::nullopt;
    // a <= b: every element of a is in b; a < b also needs fewer elements.
    const bool left_in_right = op == CmpOp::Lt || op == CmpOp::LtE;
    const Value small = left_in_right ? a : b, large = left_in_right ? b : a;
    const SetStorage& s = storage_of(small);
    const SetStorage& l = storage_of(large);
    const bool strict = op == CmpOp::Lt || op == CmpOp::Gt;
    if (s.live_count() > l.live_count() || (strict && s.live_count() == l.live_count())) return false;
    for (size_t i = 0; i < s.entries.size(); ++i) {
        if (s.entries[i].removed()) continue;
        const Value v = counted(s.entries[i].value);
        auto has = storage_has(vm, storage_of(large), v);
        vm.heap.release(v);
        if (!has || !*has) return has;
    }
    return true;
}

}  // namespace orvik
