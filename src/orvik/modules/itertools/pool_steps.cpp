// The steps of the combinatoric kinds (combinations with and without replacement, permutations,
// product), of groupby and its groups, and of tee over its shared blocks.
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/heap/release.h"
#include "orvik/modules/itertools/steps_private.h"
#include "orvik/operators/operators.h"
#include "orvik/types/tuple.h"

namespace orvik {

using namespace itertools;

namespace itertools_steps {

namespace {

// A tuple of the pool's items at `indices` (the first `count` of them).
Value pool_tuple(VM& vm, const std::vector<Value>& pool, const std::vector<uint64_t>& indices, size_t count) {
    std::vector<Value> items;
    items.reserve(count);
    for (size_t i = 0; i < count; ++i) items.push_back(clone_value(pool.at(indices[i]), vm.heap));
    return allocate_tuple(items, vm.heap);
}

// The common start of a combinatoric step: Done ends, Fresh produces the current indices,
// Running advances them first. `advance` answers whether they could.
template <class State, class Advance, class Produce>
IterStep combinatoric_step(State& s, Advance advance, Produce produce) {
    switch (s.phase) {
        case Phase::Done: return std::nullopt;
        case Phase::Fresh: s.phase = Phase::Running; return produce();
        case Phase::Running: break;
    }
    if (!advance()) {
        s.phase = Phase::Done;
        return std::nullopt;
    }
    return produce();
}

}  // namespace

IterStep combinations_step(VM& vm, Value object) {
    Combinations& c = fields<Combinations>(object);
    const uint64_t n = c.pool.size();
    const size_t r = c.indices.size();
    return combinatoric_step(
        c,
        [&] {
            if (r == 0) return false;
            std::vector<uint64_t>& idx = c.indices;
            size_t i = r;
            if (!c.replacement) {
                while (i > 0 && idx[i - 1] == i - 1 + n - r) --i;
                if (i == 0) return false;
                --i;
                ++idx[i];
                for (size_t j = i + 1; j < r; ++j) idx[j] = idx[j - 1] + 1;
            } else {
                while (i > 0 && idx[i - 1] == n - 1) --i;
                if (i == 0) return false;
                --i;
                const uint64_t v = idx[i] + 1;
                for (size_t j = i; j < r; ++j) idx[j] = v;
            }
            return true;
        },
        [&]() -> IterStep { return pool_tuple(vm, c.pool, c.indices, r); });
}

IterStep permutations_step(VM& vm, Value object) {
    Permutations& p = fields<Permutations>(object);
    const uint64_t n = p.pool.size();
    const uint64_t r = p.r;
    return combinatoric_step(
        p,
        [&] {
            if (r == 0) return false;
            std::vector<uint64_t>& idx = p.indices;
            for (uint64_t i = r; i-- > 0;) {
                if (--p.cycles[i] == 0) {
                    std::rotate(idx.begin() + static_cast<ptrdiff_t>(i), idx.begin() + static_cast<ptrdiff_t>(i) + 1,
                                idx.end());
                    p.cycles[i] = n - i;
                    continue;
                }
                std::swap(idx[i], idx[n - p.cycles[i]]);
                return true;
            }
            return false;
        },
        [&]() -> IterStep { return pool_tuple(vm, p.pool, p.indices, r); });
}

IterStep product_step(VM& vm, Value object) {
    Product& p = fields<Product>(object);
    const size_t m = p.indices.size();
    const size_t pools = p.pools.size();
    return combinatoric_step(
        p,
        [&] {
            if (m == 0) return false;
            for (size_t k = m; k-- > 0;) {
                if (++p.indices[k] == p.pools[k % pools].size()) {
                    p.indices[k] = 0;
                    continue;
                }
                return true;
            }
            return false;
        },
        [&]() -> IterStep {
            std::vector<Value> items;
            items.reserve(m);
            for (size_t k = 0; k < m; ++k) items.push_back(clone_value(p.pools[k % pools].at(p.indices[k]), vm.heap));
            return allocate_tuple(items, vm.heap);
        });
}

// ---- groupby ------------------------------------------------------------------------------

namespace {

// Takes the next item of the groupby's source and its key into current_value and current_key:
// true when an item was taken, false at the source's end.
std::expected<bool, RunError> groupby_pull(VM& vm, Value groupby) {
    HeapGuard<Value> source(clone_value(fields<GroupBy>(groupby).source, vm.heap), vm.heap);
    HeapGuard<Value> keyfunc(clone_value(fields<GroupBy>(groupby).keyfunc, vm.heap), vm.heap);
    IterStep item = itertools_inner_step(vm, source.get());
    if (!item) return std::unexpected(std::move(item.error()));
    if (!*item) return false;
    HeapGuard<Value> value(**item, vm.heap);
    Value key = Value::none();
    if (keyfunc.get().is_none()) {
        key = clone_value(value.get(), vm.heap);
    } else {
        std::expected<Value, RunError> k = call_guarded(vm, keyfunc.get(), ArgValues::one(clone_value(value.get(), vm.heap)));
        if (!k) return std::unexpected(std::move(k.error()));
        key = *k;
    }
    GroupBy& g = fields<GroupBy>(groupby);
    vm.heap.release(std::exchange(g.current_key, key));
    vm.heap.release(std::exchange(g.current_value, value.take()));
    return true;
}

}  // namespace

IterStep groupby_step(VM& vm, Value object) {
    fields<GroupBy>(object).current_grouper.reset();
    for (uint64_t pass = 0;; ++pass) {
        if (auto e = pass_check(vm, pass)) return std::unexpected(std::move(*e));
        GroupBy& g = fields<GroupBy>(object);
        bool emit = false;
        if (!g.current_key.is_present()) {
            emit = false;
        } else if (!g.target_key.is_present()) {
            emit = true;
        } else {
            HeapGuard<Value> current(clone_value(g.current_key, vm.heap), vm.heap);
            HeapGuard<Value> target(clone_value(g.target_key, vm.heap), vm.heap);
            std::expected<bool, RunError> same = py_eq_bool(vm, target.get(), current.get());
            if (!same) return std::unexpected(std::move(same.error()));
            emit = !*same;
        }
        if (emit) {
            GroupBy& now = fields<GroupBy>(object);
            if (!now.current_key.is_present()) ORVIK_UNREACHABLE("a group is emitted at a present key");
            vm.heap.release(std::exchange(now.target_key, clone_value(now.current_key, vm.heap)));
            const Value key = clone_value(now.current_key, vm.heap);
            const Value group = vm.heap.allocate_value(
                Itertools{Grouper{clone_value(object, vm.heap), clone_value(now.current_key, vm.heap)}});
            fields<GroupBy>(object).current_grouper = group.heap_id();
            const Value pair[2] = {key, group};
            return allocate_tuple(pair, vm.heap);
        }
        std::expected<bool, RunError> pulled = groupby_pull(vm, object);
        if (!pulled) return std::unexpected(std::move(pulled.error()));
        if (!*pulled) return std::nullopt;
    }
}

IterStep grouper_step(VM& vm, Value object) {
    const Value parent = fields<Grouper>(object).parent;
    if (!parent.is_ref()) ORVIK_UNREACHABLE("a grouper's parent is always a heap groupby");
    if (!std::holds_alternative<GroupBy>(parent.entry()->data<Itertools>().state))
        ORVIK_UNREACHABLE("a grouper's parent is always a groupby");
    HeapGuard<Value> held_parent(clone_value(parent, vm.heap), vm.heap);
    const std::optional<HeapId> live = fields<GroupBy>(parent).current_grouper;
    if (!live || *live != object.heap_id()) return std::nullopt;
    if (!fields<GroupBy>(parent).current_value.is_present()) {
        std::expected<bool, RunError> pulled = groupby_pull(vm, parent);
        if (!pulled) return std::unexpected(std::move(pulled.error()));
        if (!*pulled) return std::nullopt;
        if (!fields<GroupBy>(parent).current_key.is_present()) ORVIK_UNREACHABLE("step stores a key with every value");
    }
    HeapGuard<Value> target(clone_value(fields<Grouper>(object).target_key, vm.heap), vm.heap);
    HeapGuard<Value> current(clone_value(fields<GroupBy>(parent).current_key, vm.heap), vm.heap);
    std::expected<bool, RunError> same = py_eq_bool(vm, target.get(), current.get());
    if (!same) return std::unexpected(std::move(same.error()));
    if (!*same) return std::nullopt;
    GroupBy& g = fields<GroupBy>(parent);
    if (!g.current_value.is_present()) return std::nullopt;
    const Value out = std::exchange(g.current_value, Value::absent());
    vm.heap.release(std::exchange(g.current_key, Value::absent()));
    return out;
}

// ---- tee ----------------------------------------------------------------------------------

namespace {

TeeBlock& block_of(Value block) {
    if (!block.is_ref()) ORVIK_UNREACHABLE("a tee's block is always a heap value");
    auto* b = std::get_if<TeeBlock>(&block.entry()->data<Itertools>().state);
    if (!b) ORVIK_UNREACHABLE("a tee's block is always a tee block");
    return *b;
}

// Moves a tee to (block, index); a new block takes a count, the old one gives one back.
void tee_set_position(VM& vm, Value tee, Value block, uint64_t index) {
    Tee& t = fields<Tee>(tee);
    if (is_identical(t.block, block)) {
        t.index = index;
        return;
    }
    const Value old = std::exchange(t.block, clone_value(block, vm.heap));
    t.index = index;
    vm.heap.release(old);
}

}  // namespace

IterStep tee_step(VM& vm, Value object) {
    for (;;) {
        HeapGuard<Value> block(clone_value(fields<Tee>(object).block, vm.heap), vm.heap);
        const uint64_t index = fields<Tee>(object).index;
        TeeBlock& b = block_of(block.get());
        if (index < b.items.size()) {
            const Value item = clone_value(b.items[index], vm.heap);
            tee_set_position(vm, object, block.get(), index + 1);
            return item;
        }
        if (index >= kTeeBlockCapacity) {
            if (!b.next.is_present()) {
                b.next = vm.heap.allocate_value(Itertools{TeeBlock{clone_value(b.source, vm.heap), {}, Value::absent(), false}});
            }
            const Value next = block_of(block.get()).next;
            tee_set_position(vm, object, next, 0);
            continue;
        }
        if (b.running) return std::unexpected(RunError::exc(ExcType::RuntimeError, "cannot re-enter the tee iterator"));
        b.running = true;
        HeapGuard<Value> source(clone_value(b.source, vm.heap), vm.heap);
        IterStep item = itertools_inner_step(vm, source.get());
        TeeBlock& after = block_of(block.get());
        after.running = false;
        if (!item || !*item) return item;
        after.items.push_back(**item);
    }
}

}  // namespace itertools_steps

std::vector<Value> make_tees(VM& vm, Value block, uint64_t index, uint64_t n) {
    std::vector<Value> tees;
    tees.reserve(n);
    for (uint64_t i = 0; i < n; ++i) tees.push_back(vm.heap.allocate_value(Itertools{Tee{clone_value(block, vm.heap), index}}));
    return tees;
}

}  // namespace orvik
