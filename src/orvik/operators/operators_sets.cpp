// The set arms of the operators: |, &, - and ^ of a set or frozenset with a set, a frozenset or a
// dict's keys or items view (the result has the left operand's kind), their in-place forms on a
// set (which accept sets and frozensets and decline the rest), equality and the subset orderings
// of sets and views; | & - ^ of a dict's keys or items view with any iterable on either side (a
// new set). The algebra itself is the containers' (containers/set_ops.h).
#include <array>
#include <vector>

#include "orvik/containers/dict_ops.h"
#include "orvik/containers/hashing.h"
#include "orvik/containers/iteration.h"
#include "orvik/containers/nesting.h"
#include "orvik/containers/probe.h"
#include "orvik/containers/set_ops.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/operators/operators.h"
#include "orvik/operators/operators_arms.h"
#include "orvik/runtime/loop_limits.h"
#include "orvik/types/dict.h"
#include "orvik/types/set.h"
#include "orvik/types/tuple.h"

namespace orvik {

namespace {

bool is_set_kind(Value v) {
    return v.is_ref() && (v.entry()->kind() == HeapKind::Set || v.entry()->kind() == HeapKind::FrozenSet);
}

bool is_view_kind(Value v) {
    return v.is_ref() && (v.entry()->kind() == HeapKind::DictKeysView || v.entry()->kind() == HeapKind::DictItemsView);
}

SetStorage& storage_of(Value v) {
    HeapEntry* e = v.entry();
    return e->kind() == HeapKind::Set ? e->data<Set>().table : e->data<FrozenSet>().table;
}

HeapId view_source(Value view) {
    HeapEntry* e = view.entry();
    return e->kind() == HeapKind::DictItemsView ? e->data<DictItemsView>().source : e->data<DictKeysView>().source;
}

Value view_dict(VM& vm, Value view) {
    HeapEntry& d = vm.heap.get_entry(view_source(view));
    if (!d.data_if<Dict>()) ORVIK_UNREACHABLE("dict view must always reference a dict");
    return Value::ref(&d);
}

uint64_t view_len(VM& vm, Value view) { return view_dict(vm, view).entry()->data<Dict>().table.live_count(); }

// A storage released with its elements when the holder goes.
struct HeldStorage {
    HeldStorage(SetStorage t, Heap& h) : table(std::move(t)), heap(h) {}
    HeldStorage(const HeldStorage&) = delete;
    HeldStorage& operator=(const HeldStorage&) = delete;
    ~HeldStorage() { release_set_storage(std::move(table), heap); }
    SetStorage table;
    Heap& heap;
};

bool is_set_operator(BinaryOp op) {
    return op == BinaryOp::Or || op == BinaryOp::And || op == BinaryOp::Sub || op == BinaryOp::Xor;
}

SetOp set_op_of(BinaryOp op) {
    switch (op) {
        case BinaryOp::Or: return SetOp::Union;
        case BinaryOp::And: return SetOp::Intersection;
        case BinaryOp::Sub: return SetOp::Difference;
        case BinaryOp::Xor: return SetOp::SymmetricDifference;
        default: ORVIK_UNREACHABLE("a set operator other than | & - ^");
    }
}

Value wrap_set(VM& vm, SetStorage&& table, bool frozen) {
    if (frozen) return vm.heap.allocate_value(FrozenSet{std::move(table)});
    return vm.heap.allocate_value(Set{std::move(table)});
}

// The items of `iterable` (borrowed) that are members of `container`, added as set elements in
// iteration order.
std::expected<SetStorage, RunError> members_of(VM& vm, const Value& iterable, const Value& container) {
    std::expected<std::vector<Value>, RunError> items = collect_iterable(vm, iterable);
    if (!items) return std::unexpected(std::move(items.error()));
    HeapGuard<std::vector<Value>> held(std::move(*items), vm.heap);
    HeldStorage out(SetStorage(), vm.heap);
    for (Value& item : held.get()) {
        std::expected<bool, RunError> member = py_contains(vm, container, item);
        if (!member) return std::unexpected(std::move(member.error()));
        if (!*member) continue;
        std::expected<bool, RunError> added = set_add_value(out.table, std::exchange(item, Value::none()), vm);
        if (!added) return std::unexpected(std::move(added.error()));
    }
    return std::exchange(out.table, SetStorage());
}

// view & other, in either order.
OpOutcome view_intersection(VM& vm, Value view, Value other) {
    const uint64_t n = view_len(vm, view);
    std::expected<SetStorage, RunError> result = [&]() -> std::expected<SetStorage, RunError> {
        if (other.is_ref() && other.entry()->kind() == HeapKind::Set && storage_of(other).live_count() >= n) {
            std::expected<SetStorage, RunError> own = set_from_iterable(vm, view, SetHashMode::Plain);
            if (!own) return own;
            HeldStorage held(std::move(*own), vm.heap);
            return set_combine(vm, SetOp::Intersection, storage_of(other), held.table);
        }
        if (is_view_kind(other) && view_len(vm, other) > n) return members_of(vm, view, other);
        return members_of(vm, other, view);
    }();
    if (!result) return std::unexpected(std::move(result.error()));
    return op_ok(wrap_set(vm, std::move(*result), false));
}

// Whether every element of the storage is a member of the view.
std::expected<bool, RunError> storage_in_view(VM& vm, const SetStorage& table, Value view) {
    auto level = enter_nesting_level(vm);
    if (!level) return std::unexpected(std::move(level.error()));
    TableCursor cursor = TableCursor::start(table.live_count());
    for (uint64_t n = 0;; ++n) {
        if ((n & 63) == 63) {
            if (auto error = time_limit_error(vm)) return std::unexpected(std::move(*error));
        }
        switch (cursor.next(table)) {
            case CursorStep::End:
            case CursorStep::KeysChanged: return true;
            case CursorStep::SizeChanged:
                return std::unexpected(RunError::exc(ExcType::RuntimeError, "Set changed size during iteration"));
            case CursorStep::Entry: break;
        }
        HeapGuard<Value> element(clone_value(table.entries[cursor.last].value, vm.heap), vm.heap);
        std::expected<bool, RunError> member = py_contains(vm, view, element.get());
        if (!member || !*member) return member;
    }
}

// a <= b (or a < b with `strict`) for two set-kind operands: the length test, then the walk.
std::expected<bool, RunError> subset_order(VM& vm, const SetStorage& a, const SetStorage& b, bool strict) {
    if (a.live_count() > b.live_count() || (strict && a.live_count() == b.live_count())) return false;
    return set_is_subset(vm, a, b);
}

// Every key (or item pair) of the view's dict found in the storage (each hashed as a set element).
std::expected<bool, RunError> view_in_storage(VM& vm, Value view, const SetStorage& table) {
    std::expected<SetStorage, RunError> own = dict_view_to_set(vm, view);
    if (!own) return std::unexpected(std::move(own.error()));
    HeldStorage held(std::move(*own), vm.heap);
    return set_is_subset(vm, held.table, table);
}

}  // namespace

OpOutcome set_forward(VM& vm, BinaryOp op, Value self, Value other) {
    if (!is_set_kind(self) || !is_set_operator(op)) return op_unsupported();
    HeapView guard = vm.heap.view(self);
    const bool frozen = self.entry()->kind() == HeapKind::FrozenSet;
    if (is_set_kind(other)) {
        // A set operand is read in place: the walks re-read its entries at every step.
        HeapView other_guard = vm.heap.view(other);
        std::expected<SetStorage, RunError> combined = set_combine(vm, set_op_of(op), storage_of(self), storage_of(other));
        if (!combined) return std::unexpected(std::move(combined.error()));
        return op_ok(wrap_set(vm, std::move(*combined), frozen));
    }
    std::optional<std::expected<SetStorage, RunError>> right = set_operand_storage(vm, other);
    if (!right) return op_unsupported();
    if (!*right) return std::unexpected(std::move(right->error()));
    HeldStorage held(std::move(**right), vm.heap);
    std::expected<SetStorage, RunError> combined = set_combine(vm, set_op_of(op), storage_of(self), held.table);
    if (!combined) return std::unexpected(std::move(combined.error()));
    return op_ok(wrap_set(vm, std::move(*combined), frozen));
}

OpOutcome view_binary(VM& vm, BinaryOp op, Value view, Value other, bool view_on_left) {
    if (!is_set_operator(op) || !is_view_kind(view)) return op_unsupported();
    HeapView guard = vm.heap.view(view);
    if (op == BinaryOp::And) return view_intersection(vm, view, other);
    std::expected<SetStorage, RunError> own = dict_view_to_set(vm, view);
    if (!own) return std::unexpected(std::move(own.error()));
    HeldStorage mine(std::move(*own), vm.heap);
    std::expected<SetStorage, RunError> collected = set_from_iterable(vm, other, SetHashMode::SetElement);
    if (!collected) return std::unexpected(std::move(collected.error()));
    HeldStorage theirs(std::move(*collected), vm.heap);
    const SetStorage& left = view_on_left ? mine.table : theirs.table;
    const SetStorage& right = view_on_left ? theirs.table : mine.table;
    std::expected<SetStorage, RunError> combined = set_combine(vm, set_op_of(op), left, right);
    if (!combined) return std::unexpected(std::move(combined.error()));
    return op_ok(wrap_set(vm, std::move(*combined), false));
}

std::expected<bool, RunError> set_inplace(VM& vm, BinaryOp op, Value& lhs, Value rhs) {
    if (!lhs.is_ref() || lhs.entry()->kind() != HeapKind::Set || !is_set_operator(op)) return false;
    return set_update_in_place(vm, set_op_of(op), lhs, rhs);
}

std::optional<std::expected<bool, RunError>> set_equal(VM& vm, Value a, Value b) {
    if (is_set_kind(a)) {
        if (!is_set_kind(b)) return std::nullopt;
        const SetStorage& x = storage_of(a);
        const SetStorage& y = storage_of(b);
        if (x.live_count() != y.live_count()) return false;
        HeapView ga = vm.heap.view(a), gb = vm.heap.view(b);
        return set_is_subset(vm, x, y);
    }
    if (!is_view_kind(a)) return std::nullopt;
    const bool items = a.entry()->kind() == HeapKind::DictItemsView;
    HeapView ga = vm.heap.view(a);
    const uint64_t n = view_len(vm, a);
    if (is_set_kind(b)) {
        if (n != storage_of(b).live_count()) return false;
        HeapView gb = vm.heap.view(b);
        return view_in_storage(vm, a, storage_of(b));
    }
    if (!is_view_kind(b) || b.entry()->kind() != a.entry()->kind()) return std::nullopt;
    if (view_source(a) == view_source(b)) return true;
    if (n != view_len(vm, b)) return false;
    HeapView gb = vm.heap.view(b);
    if (items) return dict_eq(view_dict(vm, a), view_dict(vm, b), vm);
    // Keys views: every key of one dict is a key of the other.
    std::expected<std::vector<ValuePair>, RunError> pairs = dict_clone_pairs(view_dict(vm, a).entry()->data<Dict>(), vm.heap);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    HeapGuard<std::vector<ValuePair>> held(std::move(*pairs), vm.heap);
    auto level = enter_nesting_level(vm);
    if (!level) return std::unexpected(std::move(level.error()));
    for (const ValuePair& pair : held.get()) {
        std::expected<bool, RunError> has = dict_contains(view_dict(vm, b).entry()->data<Dict>(), pair.first, vm);
        if (!has || !*has) return has;
    }
    return true;
}

std::optional<std::expected<bool, RunError>> set_order(VM& vm, CmpOp op, Value a, Value b) {
    // A view on the left with a set on the right: the reflected order of the set.
    if (is_view_kind(a) && is_set_kind(b)) {
        const CmpOp reflected = op == CmpOp::Lt ? CmpOp::Gt : op == CmpOp::LtE ? CmpOp::GtE : op == CmpOp::Gt ? CmpOp::Lt : CmpOp::LtE;
        return set_order(vm, reflected, b, a);
    }
    if (!is_set_kind(a)) return std::nullopt;
    if (op != CmpOp::Lt && op != CmpOp::LtE && op != CmpOp::Gt && op != CmpOp::GtE) return std::nullopt;
    const bool strict = op == CmpOp::Lt || op == CmpOp::Gt;
    const bool left_in_right = op == CmpOp::Lt || op == CmpOp::LtE;
    HeapView ga = vm.heap.view(a);
    const SetStorage& left = storage_of(a);
    if (is_set_kind(b)) {
        HeapView gb = vm.heap.view(b);
        return left_in_right ? subset_order(vm, left, storage_of(b), strict) : subset_order(vm, storage_of(b), left, strict);
    }
    if (!is_view_kind(b)) return std::nullopt;
    HeapView gb = vm.heap.view(b);
    const uint64_t n = left.live_count(), m = view_len(vm, b);
    if (left_in_right) {
        if (n > m || (strict && n == m)) return false;
        return storage_in_view(vm, left, b);
    }
    if (m > n || (strict && m == n)) return false;
    std::expected<SetStorage, RunError> theirs = dict_view_to_set(vm, b);
    if (!theirs) return std::unexpected(std::move(theirs.error()));
    HeldStorage held(std::move(*theirs), vm.heap);
    return set_is_subset(vm, held.table, left);
}

}  // namespace orvik
