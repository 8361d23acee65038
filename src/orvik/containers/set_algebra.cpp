// The set algebra over storages: copies, building from iterables, union, intersection,
// difference and symmetric difference, the relations, the set-like operands of the operators and
// the in-place operators.
#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/equality.h"
#include "orvik/containers/hashing.h"
#include "orvik/containers/iteration.h"
#include "orvik/containers/nesting.h"
#include "orvik/containers/probe.h"
#include "orvik/containers/set_ops.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/operators/operators.h"
#include "orvik/runtime/loop_limits.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/types/dict.h"
#include "orvik/types/set.h"
#include "orvik/types/tuple.h"

namespace orvik {

namespace {

constexpr uint64_t kCapacityCap = 65536;
constexpr uint64_t kEntryBytes = sizeof(SetEntry);

// A storage being built: released with its elements unless taken.
class OwnedStorage {
public:
    explicit OwnedStorage(Heap& heap, SetStorage table = SetStorage()) : heap_(heap), table_(std::move(table)) {}
    OwnedStorage(const OwnedStorage&) = delete;
    OwnedStorage& operator=(const OwnedStorage&) = delete;
    ~OwnedStorage() { release_set_storage(std::move(table_), heap_); }
    SetStorage& get() { return table_; }
    SetStorage take() { return std::exchange(table_, SetStorage()); }

private:
    Heap& heap_;
    SetStorage table_;
};

SetStorage* storage_if_set(const Value& v) {
    if (!v.is_ref()) return nullptr;
    HeapEntry* e = v.entry();
    if (e->kind() == HeapKind::Set) return &e->data<Set>().table;
    if (e->kind() == HeapKind::FrozenSet) return &e->data<FrozenSet>().table;
    return nullptr;
}

RunError set_changed_size() { return RunError::exc(ExcType::RuntimeError, "Set changed size during iteration"); }

// The memory check of reserving `n` entries (at most the cap), from `threshold` entries.
std::optional<RunError> entry_room_error(VM& vm, uint64_t n, uint64_t threshold = 4167) {
    if (n < threshold) return std::nullopt;
    return memory_room_error(vm, std::min(n, kCapacityCap), kEntryBytes);
}

// Room for a storage of `n` entries, checked against the memory limit from `threshold` entries.
std::expected<SetStorage, RunError> storage_with_room(VM& vm, uint64_t n, uint64_t threshold = 4167) {
    if (auto error = entry_room_error(vm, n, threshold)) return std::unexpected(std::move(*error));
    return SetStorage::with_capacity(std::min(n, kCapacityCap));
}

// Calls `f(element, hash)` for every live element in entry order (the element a counted copy held
// for the call), until `f` answers false. The entries are read again at every step.
template <class F>
std::expected<void, RunError> walk_storage(VM& vm, const SetStorage& table, F&& f) {
    TableCursor cursor = TableCursor::start(table.live_count());
    for (;;) {
        const uint64_t produced = cursor.expected - cursor.remaining;
        if ((produced & 63) == 63 && !cursor.done) {
            if (auto error = time_limit_error(vm)) return std::unexpected(std::move(*error));
        }
        switch (cursor.next(table)) {
            case CursorStep::End:
            case CursorStep::KeysChanged: return {};
            case CursorStep::SizeChanged: return std::unexpected(set_changed_size());
            case CursorStep::Entry: break;
        }
        const SetEntry& e = table.entries[cursor.last];
        const uint64_t hash = e.hash;
        HeapGuard<Value> element(clone_value(e.value, vm.heap), vm.heap);
        std::expected<bool, RunError> more = f(element.get(), hash);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return {};
    }
}

// Whether comparing the storage's elements with each other, or with those of another such
// storage, can never run code (every element of a plain kind: immediates, strs, bytes, ranges,
// big integers). Equality among them is then fixed and transitive, so a set of them holds no two
// equal elements, and a walk over them needs neither counted copies nor change detection.
bool plain_elements(const SetStorage& table) {
    for (const SetEntry& e : table.entries) {
        // Immediates (and tombstones) without a call.
        if (e.value.is_ref() && !is_plain_eq_kind(e.value)) return false;
    }
    return true;
}

// `walk_storage` over a storage that no code can change during the walk (`plain`: every
// storage the walk reads or writes has plain elements): the elements are lent as they lie, with
// the same time-limit cadence. Any other walk is `walk_storage`'s.
template <class F>
std::expected<void, RunError> walk_elements(VM& vm, const SetStorage& table, bool plain, F&& f) {
    if (!plain) return walk_storage(vm, table, f);
    uint64_t produced = 0;
    for (const SetEntry& e : table.entries) {
        if (e.removed()) continue;
        if ((produced++ & 63) == 63) {
            if (auto error = time_limit_error(vm)) return std::unexpected(std::move(*error));
        }
        std::expected<bool, RunError> more = f(e.value, e.hash);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return {};
    }
    return {};
}

// Appends a new reference to `v`, which no element of `out` can equal, with its stored hash:
// into the room reserved beforehand as it is, else after the memory pre-check.
[[gnu::always_inline]] inline std::expected<void, RunError> append_absent(VM& vm, SetStorage& out, const Value& v,
                                                                         uint64_t hash) {
    if (out.has_room()) [[likely]] {
        out.push_with_room(SetEntry{clone_value(v, vm.heap), hash});
        return {};
    }
    if (auto violation = table_insert_check(vm.heap.tracker(), out.growth_estimate()))
        return std::unexpected(resource_error_into_exception(*violation));
    out.push_new(SetEntry{clone_value(v, vm.heap), hash});
    return {};
}

// Adds a new reference to `v` to `out`: probing first, unless `absent` says that no element of
// `out` can equal it (plain elements from a storage that shares none with `out`).
std::expected<bool, RunError> add_element(VM& vm, SetStorage& out, const Value& v, uint64_t hash, bool absent) {
    if (!absent) return set_insert_hashed(out, clone_value(v, vm.heap), hash, vm);
    if (auto r = append_absent(vm, out, v, hash); !r) return std::unexpected(std::move(r.error()));
    return true;
}

std::expected<bool, RunError> storage_holds(VM& vm, const SetStorage& table, const Value& v, uint64_t hash) {
    ProbeResult found = table_probe(table, v, hash, vm);
    if (!found) return std::unexpected(std::move(found.error()));
    return found->has_value();
}

// `storage_holds` with an int or inline-str element matched by its bits inline; a candidate of
// another form (1 against 1.0 or True) goes the general way.
[[gnu::always_inline]] inline std::expected<bool, RunError> holds_fast(VM& vm, const SetStorage& table, const Value& v,
                                                                      uint64_t hash) {
    if (v.is_int() || v.is_inline_string()) {
        const BitsLookup bits = probe_same_bits(table, v, hash);
        if (bits.outcome != BitsLookup::Undecided) return bits.outcome == BitsLookup::Found;
    }
    return storage_holds(vm, table, v, hash);
}

// The four operations over storages of plain elements (`plain_elements`): no code runs and each
// storage holds distinct elements, so every element a result takes is new there and is appended
// with its stored hash, into entries reserved for the most the result can hold, without a probe
// of the result; the result's index is made for what it took once the walk is over. A union's
// second operand is looked up in the first operand.
std::expected<SetStorage, RunError> plain_combine(VM& vm, SetOp op, const SetStorage& left, const SetStorage& right) {
    const uint64_t n = left.live_count(), m = right.live_count();
    const uint64_t most = op == SetOp::Union || op == SetOp::SymmetricDifference ? n + m
                          : op == SetOp::Difference                          ? n
                                                                             : std::min(n, m);
    if (auto error = entry_room_error(vm, most)) return std::unexpected(std::move(*error));
    OwnedStorage out(vm.heap);
    out.get().entries.reserve(std::min(most, kCapacityCap));
    // The elements of `from` whose presence in `other` is `wanted` (every one without `other`):
    // `walk_elements`'s walk and time-limit cadence, written out so that the test and the append
    // of each element run in one loop.
    const auto keep = [&](const SetStorage& from, const SetStorage* other, bool wanted) -> std::expected<void, RunError> {
        SetStorage& target = out.get();
        uint64_t produced = 0;
        for (const SetEntry& e : from.entries) {
            if (e.removed()) continue;
            if ((produced++ & 63) == 63) {
                if (auto error = time_limit_error(vm)) return std::unexpected(std::move(*error));
            }
            if (other) {
                std::expected<bool, RunError> in_other = holds_fast(vm, *other, e.value, e.hash);
                if (!in_other) [[unlikely]]
                    return std::unexpected(std::move(in_other.error()));
                if (*in_other != wanted) continue;
            }
            if (target.entries.size() == target.entries.capacity()) [[unlikely]] {
                if (auto violation = table_insert_check(vm.heap.tracker(), target.growth_estimate()))
                    return std::unexpected(resource_error_into_exception(*violation));
            }
            target.append_unindexed(SetEntry{clone_value(e.value, vm.heap), e.hash});
        }
        return {};
    };
    std::expected<void, RunError> r;
    switch (op) {
        case SetOp::Union:
            r = keep(left, nullptr, false);
            if (r) r = keep(right, &left, false);
            break;
        case SetOp::Difference: r = keep(left, &right, false); break;
        case SetOp::Intersection:
            // The smaller operand is walked (the right one at equal lengths).
            r = n < m ? keep(left, &right, true) : keep(right, &left, true);
            break;
        case SetOp::SymmetricDifference:
            r = keep(left, &right, false);
            if (r) r = keep(right, &left, false);
            break;
    }
    if (!r) return std::unexpected(std::move(r.error()));
    out.get().index_appended();
    return out.take();
}

// Adds to `out` every element of `from` whose presence in `other` is `wanted`. The callers'
// `out` is empty, or (the second half of a symmetric difference) holds elements of `other` that
// are not in `from`: with plain elements a kept one is never in `out` already.
std::expected<void, RunError> keep_where(VM& vm, SetStorage& out, const SetStorage& from, const SetStorage& other,
                                         bool wanted) {
    const bool plain = plain_elements(from) && plain_elements(other) && plain_elements(out);
    return walk_elements(vm, from, plain, [&](const Value& v, uint64_t hash) -> std::expected<bool, RunError> {
        std::expected<bool, RunError> in_other = storage_holds(vm, other, v, hash);
        if (!in_other) return std::unexpected(std::move(in_other.error()));
        if (*in_other != wanted) return true;
        std::expected<bool, RunError> added = add_element(vm, out, v, hash, plain);
        if (!added) return std::unexpected(std::move(added.error()));
        return true;
    });
}

}  // namespace

std::expected<uint64_t, RunError> set_element_hash(const Value& element, VM& vm, SetHashMode mode) {
    switch (mode) {
        case SetHashMode::SetElement: return py_hash_checked(element, vm, HashUse::SetElement);
        case SetHashMode::DictKey: return py_hash_checked(element, vm, HashUse::DictKey);
        case SetHashMode::Plain: break;
    }
    HashOutcome h = hash_of(element, vm);
    if (!h) return std::unexpected(std::move(h.error()));
    if (*h) return **h;
    return std::unexpected(RunError::exc(
        ExcType::TypeError, fmt::format("unhashable type: '{}'", type_name_text(element, vm.heap, vm.interns))));
}

std::expected<SetStorage, RunError> set_storage_clone(const SetStorage& table, VM& vm) {
    const uint64_t live = table.live_count();
    if (live == 0) return SetStorage();
    // The entries and an index of at most twice their number of buckets.
    if (auto error = memory_room_error(vm, live, kEntryBytes + 18)) return std::unexpected(std::move(*error));
    OwnedStorage out(vm.heap);
    out.get().entries.reserve(live);
    // The time limit before every 64th entry visited; the copy holds no user code.
    const bool timed = vm.heap.tracker().has_time_limit();
    uint64_t visited = 0;
    for (const SetEntry& e : table.entries) {
        if (timed && (visited++ & 63) == 63) {
            if (auto error = time_limit_error(vm)) return std::unexpected(std::move(*error));
        }
        if (e.removed()) continue;
        // The copy was sized for every live entry; its index is made once they are in.
        out.get().append_unindexed(SetEntry{clone_value(e.value, vm.heap), e.hash});
    }
    out.get().index_appended();
    return out.take();
}

std::expected<SetStorage, RunError> set_from_iterable(VM& vm, const Value& iterable, SetHashMode mode) {
    if (const SetStorage* source = storage_if_set(iterable)) return set_storage_clone(*source, vm);
    std::expected<std::vector<Value>, RunError> items = collect_iterable(vm, iterable);
    if (!items) return std::unexpected(std::move(items.error()));
    HeapGuard<std::vector<Value>> held(std::move(*items), vm.heap);
    std::expected<SetStorage, RunError> room = storage_with_room(vm, held->size());
    if (!room) return std::unexpected(std::move(room.error()));
    OwnedStorage out(vm.heap, std::move(*room));
    for (Value& item : held.get()) {
        const Value element = std::exchange(item, Value::none());
        std::expected<uint64_t, RunError> hash = set_element_hash(element, vm, mode);
        if (!hash) {
            vm.heap.release(element);
            return std::unexpected(std::move(hash.error()));
        }
        std::expected<bool, RunError> added = set_insert_hashed(out.get(), element, *hash, vm);
        if (!added) return std::unexpected(std::move(added.error()));
    }
    return out.take();
}

std::expected<SetStorage, RunError> set_combine(VM& vm, SetOp op, const SetStorage& left, const SetStorage& right) {
    auto level = enter_nesting_level(vm);
    if (!level) return std::unexpected(std::move(level.error()));
    if (plain_elements(left) && plain_elements(right)) return plain_combine(vm, op, left, right);
    switch (op) {
        case SetOp::Union: {
            std::expected<SetStorage, RunError> room = storage_with_room(vm, left.live_count() + right.live_count());
            if (!room) return room;
            OwnedStorage out(vm.heap, std::move(*room));
            if (auto r = set_add_all(vm, out.get(), left); !r) return std::unexpected(std::move(r.error()));
            if (auto r = set_add_all(vm, out.get(), right); !r) return std::unexpected(std::move(r.error()));
            return out.take();
        }
        case SetOp::Difference: {
            // Results are sized for what they may hold, so they grow once at most.
            std::expected<SetStorage, RunError> room = storage_with_room(vm, left.live_count());
            if (!room) return room;
            OwnedStorage out(vm.heap, std::move(*room));
            if (auto r = keep_where(vm, out.get(), left, right, false); !r) return std::unexpected(std::move(r.error()));
            return out.take();
        }
        case SetOp::Intersection: {
            const bool walk_left = left.live_count() < right.live_count();
            std::expected<SetStorage, RunError> room = storage_with_room(vm, std::min(left.live_count(), right.live_count()));
            if (!room) return room;
            OwnedStorage out(vm.heap, std::move(*room));
            auto r = walk_left ? keep_where(vm, out.get(), left, right, true) : keep_where(vm, out.get(), right, left, true);
            if (!r) return std::unexpected(std::move(r.error()));
            return out.take();
        }
        case SetOp::SymmetricDifference: {
            std::expected<SetStorage, RunError> room = storage_with_room(vm, left.live_count() + right.live_count());
            if (!room) return room;
            OwnedStorage out(vm.heap, std::move(*room));
            if (auto r = keep_where(vm, out.get(), left, right, false); !r) return std::unexpected(std::move(r.error()));
            if (auto r = keep_where(vm, out.get(), right, left, false); !r) return std::unexpected(std::move(r.error()));
            return out.take();
        }
    }
    ORVIK_UNREACHABLE("a set operation");
}

std::expected<bool, RunError> set_is_subset(VM& vm, const SetStorage& a, const SetStorage& b) {
    auto level = enter_nesting_level(vm);
    if (!level) return std::unexpected(std::move(level.error()));
    bool all = true;
    auto walked = walk_elements(vm, a, plain_elements(a) && plain_elements(b), [&](const Value& v, uint64_t hash) -> std::expected<bool, RunError> {
        std::expected<bool, RunError> in_b = holds_fast(vm, b, v, hash);
        if (!in_b) return std::unexpected(std::move(in_b.error()));
        all = *in_b;
        return all;
    });
    if (!walked) return std::unexpected(std::move(walked.error()));
    return all;
}

std::expected<bool, RunError> set_is_disjoint(VM& vm, const SetStorage& a, const SetStorage& b) {
    const bool walk_a = a.live_count() <= b.live_count();
    const SetStorage& walked = walk_a ? a : b;
    const SetStorage& probed = walk_a ? b : a;
    bool disjoint = true;
    auto r = walk_elements(vm, walked, plain_elements(a) && plain_elements(b), [&](const Value& v, uint64_t hash) -> std::expected<bool, RunError> {
        std::expected<bool, RunError> in_other = holds_fast(vm, probed, v, hash);
        if (!in_other) return std::unexpected(std::move(in_other.error()));
        disjoint = !*in_other;
        return disjoint;
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return disjoint;
}

std::expected<SetStorage, RunError> set_algebra_with_iterable(VM& vm, SetOp op, const SetStorage& a, const Value& other) {
    // A set or frozenset of plain elements, against plain elements, is read in place: no code
    // runs during the walks, so neither storage can change under them.
    if (const SetStorage* source = storage_if_set(other); source && plain_elements(a) && plain_elements(*source)) {
        return set_combine(vm, op, a, *source);
    }
    const SetHashMode mode = op == SetOp::Intersection ? SetHashMode::Plain : SetHashMode::SetElement;
    std::expected<SetStorage, RunError> right = set_from_iterable(vm, other, mode);
    if (!right) return right;
    OwnedStorage held(vm.heap, std::move(*right));
    return set_combine(vm, op, a, held.get());
}

std::expected<bool, RunError> set_relation_with_iterable(VM& vm, SetRelation relation, const SetStorage& a,
                                                         const Value& other) {
    const SetHashMode mode = relation == SetRelation::IsSubset ? SetHashMode::Plain : SetHashMode::SetElement;
    std::expected<SetStorage, RunError> right = set_from_iterable(vm, other, mode);
    if (!right) return std::unexpected(std::move(right.error()));
    OwnedStorage theirs(vm.heap, std::move(*right));
    std::expected<SetStorage, RunError> own = set_storage_clone(a, vm);
    if (!own) return std::unexpected(std::move(own.error()));
    OwnedStorage mine(vm.heap, std::move(*own));
    switch (relation) {
        case SetRelation::IsSubset: return set_is_subset(vm, mine.get(), theirs.get());
        case SetRelation::IsSuperset: return set_is_subset(vm, theirs.get(), mine.get());
        case SetRelation::IsDisjoint: return set_is_disjoint(vm, mine.get(), theirs.get());
    }
    ORVIK_UNREACHABLE("a set relation");
}

std::optional<std::expected<SetStorage, RunError>> set_operand_storage(VM& vm, const Value& operand) {
    if (const SetStorage* source = storage_if_set(operand)) return set_storage_clone(*source, vm);
    if (!operand.is_ref()) return std::nullopt;
    const HeapKind kind = operand.entry()->kind();
    if (kind == HeapKind::DictKeysView || kind == HeapKind::DictItemsView) return dict_view_to_set(vm, operand);
    return std::nullopt;
}

std::expected<SetStorage, RunError> dict_view_to_set(VM& vm, const Value& view) {
    HeapEntry* e = view.entry();
    const bool items = e->kind() == HeapKind::DictItemsView;
    const HeapId source = items ? e->data<DictItemsView>().source : e->data<DictKeysView>().source;
    const Value dict = Value::ref(&vm.heap.get_entry(source));
    if (!dict.entry()->data_if<Dict>()) ORVIK_UNREACHABLE("dict view must always reference a dict");
    HeapView held_dict = vm.heap.view(dict);
    std::expected<SetStorage, RunError> room = storage_with_room(vm, dict.entry()->data<Dict>().table.live_count());
    if (!room) return room;
    OwnedStorage out(vm.heap, std::move(*room));
    auto level = enter_nesting_level(vm);
    if (!level) return std::unexpected(std::move(level.error()));
    const DictStorage& table = dict.entry()->data<Dict>().table;
    TableCursor cursor = TableCursor::start(table.live_count());
    for (uint64_t n = 0;; ++n) {
        if ((n & 63) == 63) {
            if (auto error = time_limit_error(vm)) return std::unexpected(std::move(*error));
        }
        switch (cursor.next(table)) {
            case CursorStep::End: return out.take();
            case CursorStep::SizeChanged:
                return std::unexpected(RunError::exc(ExcType::RuntimeError, "dictionary changed size during iteration"));
            case CursorStep::KeysChanged:
                return std::unexpected(RunError::exc(ExcType::RuntimeError, "dictionary keys changed during iteration"));
            case CursorStep::Entry: break;
        }
        const DictEntry& entry = table.entries[cursor.last];
        Value element;
        if (items) {
            const std::array<Value, 2> pair{clone_value(entry.key, vm.heap), clone_value(entry.value, vm.heap)};
            element = allocate_tuple(pair, vm.heap);
        } else {
            element = clone_value(entry.key, vm.heap);
        }
        std::expected<uint64_t, RunError> hash = py_hash_checked(element, vm, HashUse::SetElement);
        if (!hash) {
            vm.heap.release(element);
            return std::unexpected(std::move(hash.error()));
        }
        std::expected<bool, RunError> added = set_insert_hashed(out.get(), element, *hash, vm);
        if (!added) return std::unexpected(std::move(added.error()));
    }
}

std::expected<void, RunError> set_add_all(VM& vm, SetStorage& target, const SetStorage& source) {
    const bool plain = plain_elements(source) && plain_elements(target);
    // Plain elements of one storage going into an empty one are all new there.
    const bool absent = plain && target.empty();
    return walk_elements(vm, source, plain, [&](const Value& v, uint64_t hash) -> std::expected<bool, RunError> {
        std::expected<bool, RunError> added = add_element(vm, target, v, hash, absent);
        if (!added) return std::unexpected(std::move(added.error()));
        return true;
    });
}

std::expected<bool, RunError> set_discard_hashed(SetStorage& set, const Value& element, uint64_t hash, VM& vm) {
    ProbeResult found = table_probe(set, element, hash, vm);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return false;
    vm.heap.release(set.remove_at(**found).value);
    return true;
}

std::expected<bool, RunError> set_update_in_place(VM& vm, SetOp op, const Value& self, const Value& other) {
    if (!other.is_ref()) return false;
    SetStorage& table = self.entry()->data<Set>().table;
    if (other.entry() == self.entry()) {
        if (op == SetOp::Difference || op == SetOp::SymmetricDifference) {
            std::vector<SetEntry> old = table.take_entries();
            for (const SetEntry& e : old) {
                if (!e.removed()) vm.heap.release(e.value);
            }
        }
        return true;
    }
    const SetStorage* source = storage_if_set(other);
    if (!source) return false;
    std::expected<SetStorage, RunError> copy = set_storage_clone(*source, vm);
    if (!copy) return std::unexpected(std::move(copy.error()));
    OwnedStorage snapshot(vm.heap, std::move(*copy));
    HeapView held = vm.heap.view(self);
    if (op == SetOp::Intersection) {
        std::expected<SetStorage, RunError> common = set_combine(vm, SetOp::Intersection, table, snapshot.get());
        if (!common) return std::unexpected(std::move(common.error()));
        SetStorage old = std::exchange(self.entry()->data<Set>().table, std::move(*common));
        release_set_storage(std::move(old), vm.heap);
        return true;
    }
    auto level = enter_nesting_level(vm);
    if (!level) return std::unexpected(std::move(level.error()));
    auto walked = walk_storage(vm, snapshot.get(), [&](const Value& v, uint64_t hash) -> std::expected<bool, RunError> {
        SetStorage& target = self.entry()->data<Set>().table;
        if (op != SetOp::Union) {
            std::expected<bool, RunError> removed = set_discard_hashed(target, v, hash, vm);
            if (!removed) return std::unexpected(std::move(removed.error()));
            if (*removed || op == SetOp::Difference) return true;
        }
        std::expected<bool, RunError> added =
            set_insert_hashed(self.entry()->data<Set>().table, clone_value(v, vm.heap), hash, vm);
        if (!added) return std::unexpected(std::move(added.error()));
        return true;
    });
    if (!walked) return std::unexpected(std::move(walked.error()));
    return true;
}

}  // namespace orvik
