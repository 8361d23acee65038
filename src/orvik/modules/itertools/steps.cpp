// The step of every itertools iterator: the dispatch, the inner step with its depth guard, and
// the generating, combining, filtering and slicing kinds. The combinatoric kinds, groupby and tee
// are in pool_steps.cpp.
#include <algorithm>

#include "orvik/builtins/iteration.h"
#include "orvik/bytecode/vm/data_depth.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/containers/iteration.h"
#include "orvik/heap/release.h"
#include "orvik/modules/itertools/steps_private.h"
#include "orvik/operators/operators.h"
#include "orvik/types/tuple.h"
#include "orvik_platform/stack_guard.h"

namespace orvik {

using namespace itertools;
using itertools_steps::fields;
using itertools_steps::pass_check;

std::string_view itertools_kind_name(ItertoolsKind kind) {
    static constexpr std::string_view kNames[] = {
        "Count",       "Repeat",  "Pairwise",   "Compress",     "Islice",       "Chain",   "Cycle",
        "TakeWhile",   "DropWhile", "FilterFalse", "StarMap",   "Accumulate",   "Batched", "ZipLongest",
        "Combinations", "Permutations", "Product", "GroupBy",   "Grouper",      "Tee",     "TeeBlock",
    };
    static_assert(std::size(kNames) == kItertoolsKindCount);
    return kNames[static_cast<size_t>(kind)];
}

IterStep itertools_inner_step(VM& vm, Value iterator) {
    if (vm.depth >= vm.recursion_limit() || platform::stack_nearly_exhausted(kDataDepthStackMargin))
        return std::unexpected(resource_error_into_exception(ResourceError{ResourceError::Recursion{}}));
    ++vm.depth;
    IterStep step = py_iter_next(vm, iterator);
    --vm.depth;
    return step;
}

namespace itertools_steps {

std::expected<bool, RunError> call_predicate(VM& vm, Value predicate, Value item) {
    std::expected<Value, RunError> r = call_guarded(vm, predicate, ArgValues::one(clone_value(item, vm.heap)));
    if (!r) return std::unexpected(std::move(r.error()));
    HeapGuard<Value> verdict(*r, vm.heap);
    return value_truth(vm, verdict.get());
}

}  // namespace itertools_steps

using itertools_steps::call_predicate;

namespace {

// A counted copy of a field, released when the step is done with it.
struct Held : HeapGuard<Value> {
    Held(VM& vm, Value v) : HeapGuard<Value>(clone_value(v, vm.heap), vm.heap) {}
};

// Clears an optional field (the old value released).
void clear(VM& vm, Value& field) { vm.heap.release(std::exchange(field, Value::absent())); }

// Stores `value` (owned) into a field (the old value released).
void store(VM& vm, Value& field, Value value) { vm.heap.release(std::exchange(field, value)); }

IterStep count_step(VM& vm, Value object) {
    Count& c = fields<Count>(object);
    if (c.current.is_int() && c.step.is_int()) {
        int64_t sum = 0;
        if (!__builtin_add_overflow(c.current.as_int(), c.step.as_int(), &sum)) {
            const Value out = c.current;
            c.current = Value::integer(sum);
            return out;
        }
    }
    HeapGuard<Value> current(clone_value(c.current, vm.heap), vm.heap);
    Held step(vm, c.step);
    std::expected<Value, RunError> sum = binary_op_reflected(vm, BinaryOp::Add, current.get(), step.get());
    if (!sum) return std::unexpected(std::move(sum.error()));
    store(vm, fields<Count>(object).current, *sum);
    return current.take();
}

IterStep repeat_step(VM& vm, Value object) {
    Repeat& r = fields<Repeat>(object);
    if (r.remaining) {
        if (*r.remaining == 0) return std::nullopt;
        --*r.remaining;
    }
    return clone_value(r.object, vm.heap);
}

IterStep cycle_step(VM& vm, Value object) {
    if (fields<Cycle>(object).source.is_present()) {
        Held source(vm, fields<Cycle>(object).source);
        IterStep item = itertools_inner_step(vm, source.get());
        if (!item) return item;
        Cycle& c = fields<Cycle>(object);
        if (*item) {
            c.saved.push_back(clone_value(**item, vm.heap));
            return item;
        }
        clear(vm, c.source);
    }
    Cycle& c = fields<Cycle>(object);
    if (c.saved.empty()) return std::nullopt;
    if (c.index >= c.saved.size()) c.index = 0;
    const Value out = clone_value(c.saved[c.index], vm.heap);
    c.index = (c.index + 1) % c.saved.size();
    return out;
}

// A finished chain: every remaining argument, the outer iterator and the current one released.
void chain_finish(VM& vm, Value object) {
    Chain& ch = fields<Chain>(object);
    ch.done = true;
    std::variant<ChainArgs, ChainOuter> old = std::exchange(ch.sources, ChainArgs{});
    const Value current = std::exchange(ch.current, Value::absent());
    if (auto* a = std::get_if<ChainArgs>(&old)) {
        drop_with_heap(std::move(a->iterables), vm.heap);
    } else {
        vm.heap.release(std::get<ChainOuter>(old).iterator);
    }
    vm.heap.release(current);
}

IterStep chain_step(VM& vm, Value object) {
    for (uint64_t pass = 0;; ++pass) {
        if (auto e = pass_check(vm, pass)) return std::unexpected(std::move(*e));
        Chain& ch = fields<Chain>(object);
        if (ch.done) return std::nullopt;
        if (ch.current.is_present()) {
            Held current(vm, ch.current);
            IterStep item = itertools_inner_step(vm, current.get());
            if (!item || *item) return item;
            Chain& after = fields<Chain>(object);
            if (is_identical(after.current, current.get())) clear(vm, after.current);
            continue;
        }
        Value iterable = Value::none();
        if (auto* outer = std::get_if<ChainOuter>(&ch.sources)) {
            Held iterator(vm, outer->iterator);
            IterStep next = itertools_inner_step(vm, iterator.get());
            if (!next || !*next) {
                chain_finish(vm, object);
                return next;
            }
            iterable = **next;
        } else {
            ChainArgs& a = std::get<ChainArgs>(ch.sources);
            if (a.next >= a.iterables.size()) {
                chain_finish(vm, object);
                return std::nullopt;
            }
            iterable = std::exchange(a.iterables[a.next], Value::none());
            ++a.next;
        }
        std::expected<Value, RunError> iterator;
        {
            HeapGuard<Value> held(iterable, vm.heap);
            iterator = py_iter(vm, held.get());
        }
        if (!iterator) {
            chain_finish(vm, object);
            return std::unexpected(std::move(iterator.error()));
        }
        Chain& after = fields<Chain>(object);
        if (after.done) {
            vm.heap.release(*iterator);
            return std::nullopt;
        }
        store(vm, after.current, *iterator);
    }
}

IterStep accumulate_step(VM& vm, Value object) {
    Accumulate& a = fields<Accumulate>(object);
    if (a.pending) {
        a.pending = false;
        if (!a.total.is_present()) ORVIK_UNREACHABLE("pending is only set alongside an initial");
        return clone_value(a.total, vm.heap);
    }
    Held source(vm, a.source);
    IterStep item = itertools_inner_step(vm, source.get());
    if (!item || !*item) return item;
    HeapGuard<Value> held(**item, vm.heap);
    Accumulate& now = fields<Accumulate>(object);
    if (!now.total.is_present()) {
        now.total = clone_value(held.get(), vm.heap);
        return held.take();
    }
    HeapGuard<Value> total(clone_value(now.total, vm.heap), vm.heap);
    Held func(vm, now.func);
    std::expected<Value, RunError> combined =
        func.get().is_none() ? binary_op_reflected(vm, BinaryOp::Add, total.get(), held.get())
                             : call_guarded(vm, func.get(), ArgValues::two(total.take(), held.take()));
    if (!combined) return std::unexpected(std::move(combined.error()));
    store(vm, fields<Accumulate>(object).total, *combined);
    return clone_value(*combined, vm.heap);
}

IterStep starmap_step(VM& vm, Value object) {
    Held source(vm, fields<StarMap>(object).source);
    IterStep item = itertools_inner_step(vm, source.get());
    if (!item || !*item) return item;
    std::expected<std::vector<Value>, RunError> values;
    {
        HeapGuard<Value> held(**item, vm.heap);
        values = collect_iterable(vm, held.get());
    }
    if (!values) return std::unexpected(std::move(values.error()));
    Held function(vm, fields<StarMap>(object).function);
    std::expected<Value, RunError> r = call_guarded(vm, function.get(), ArgValues::from_vec(std::move(*values)));
    if (!r) return std::unexpected(std::move(r.error()));
    return *r;
}

// One item of a pairwise's source; at its end the source and the previous item are released.
IterStep pairwise_pull(VM& vm, Value object) {
    if (!fields<Pairwise>(object).source.is_present()) return std::nullopt;
    Held source(vm, fields<Pairwise>(object).source);
    IterStep item = itertools_inner_step(vm, source.get());
    if (item && !*item) {
        Pairwise& p = fields<Pairwise>(object);
        clear(vm, p.source);
        clear(vm, p.previous);
    }
    return item;
}

IterStep pairwise_step(VM& vm, Value object) {
    if (!fields<Pairwise>(object).source.is_present()) return std::nullopt;
    if (!fields<Pairwise>(object).previous.is_present()) {
        IterStep first = pairwise_pull(vm, object);
        if (!first || !*first) return first;
        Pairwise& p = fields<Pairwise>(object);
        if (!p.source.is_present()) {
            vm.heap.release(**first);
            clear(vm, p.previous);
            return std::nullopt;
        }
        store(vm, p.previous, **first);
    }
    HeapGuard<Value> previous(clone_value(fields<Pairwise>(object).previous, vm.heap), vm.heap);
    IterStep next = pairwise_pull(vm, object);
    if (!next || !*next) return next;
    store(vm, fields<Pairwise>(object).previous, clone_value(**next, vm.heap));
    const Value pair[2] = {previous.take(), **next};
    return allocate_tuple(pair, vm.heap);
}

IterStep zip_longest_step(VM& vm, Value object) {
    if (fields<ZipLongest>(object).active == 0) return std::nullopt;
    Held fill(vm, fields<ZipLongest>(object).fillvalue);
    const size_t width = fields<ZipLongest>(object).sources.size();
    HeapGuard<std::vector<Value>> row(std::vector<Value>{}, vm.heap);
    row->reserve(width);
    for (size_t i = 0; i < width; ++i) {
        ZipLongest& z = fields<ZipLongest>(object);
        if (i >= z.sources.size() || !z.sources[i].is_present()) {
            row->push_back(clone_value(fill.get(), vm.heap));
            continue;
        }
        Held source(vm, z.sources[i]);
        IterStep item = itertools_inner_step(vm, source.get());
        if (!item) return item;
        if (*item) {
            row->push_back(**item);
            continue;
        }
        ZipLongest& after = fields<ZipLongest>(object);
        if (i < after.sources.size() && is_identical(after.sources[i], source.get())) {
            clear(vm, after.sources[i]);
            if (after.active > 0) --after.active;
        }
        row->push_back(clone_value(fill.get(), vm.heap));
    }
    if (fields<ZipLongest>(object).active == 0) return std::nullopt;
    std::vector<Value> items = row.take();
    return allocate_tuple(items, vm.heap);
}

IterStep compress_step(VM& vm, Value object) {
    for (uint64_t pass = 0;; ++pass) {
        if (auto e = pass_check(vm, pass)) return std::unexpected(std::move(*e));
        Compress& c = fields<Compress>(object);
        if (c.done) return std::nullopt;
        Held data(vm, c.data);
        Held selectors(vm, c.selectors);
        IterStep d = itertools_inner_step(vm, data.get());
        if (!d) return d;
        if (!*d) {
            fields<Compress>(object).done = true;
            return std::nullopt;
        }
        HeapGuard<Value> item(**d, vm.heap);
        IterStep s = itertools_inner_step(vm, selectors.get());
        if (!s) return std::unexpected(std::move(s.error()));
        if (!*s) {
            fields<Compress>(object).done = true;
            return std::nullopt;
        }
        std::expected<bool, RunError> keep;
        {
            HeapGuard<Value> selector(**s, vm.heap);
            keep = value_truth(vm, selector.get());
        }
        if (!keep) return std::unexpected(std::move(keep.error()));
        if (*keep) return item.take();
    }
}

IterStep islice_step(VM& vm, Value object) {
    for (uint64_t pass = 0;; ++pass) {
        if (auto e = pass_check(vm, pass)) return std::unexpected(std::move(*e));
        Islice& s = fields<Islice>(object);
        if (s.stop && s.consumed >= *s.stop) {
            clear(vm, s.source);
            return std::nullopt;
        }
        if (!s.source.is_present()) return std::nullopt;
        const bool skipped = s.consumed < s.next_index;
        Held source(vm, s.source);
        IterStep item = itertools_inner_step(vm, source.get());
        if (!item) return item;
        Islice& after = fields<Islice>(object);
        if (!*item) {
            clear(vm, after.source);
            return std::nullopt;
        }
        ++after.consumed;
        if (skipped) {
            vm.heap.release(**item);
            continue;
        }
        after.next_index = after.next_index > UINT64_MAX - after.step ? UINT64_MAX : after.next_index + after.step;
        return item;
    }
}

IterStep takewhile_step(VM& vm, Value object) {
    TakeWhile& t = fields<TakeWhile>(object);
    if (!t.predicate.is_present() || !t.source.is_present()) return std::nullopt;
    Held predicate(vm, t.predicate);
    Held source(vm, t.source);
    IterStep item = itertools_inner_step(vm, source.get());
    if (!item || !*item) return item;
    HeapGuard<Value> held(**item, vm.heap);
    std::expected<bool, RunError> keep = call_predicate(vm, predicate.get(), held.get());
    if (!keep) return std::unexpected(std::move(keep.error()));
    if (*keep) return held.take();
    TakeWhile& after = fields<TakeWhile>(object);
    clear(vm, after.predicate);
    clear(vm, after.source);
    return std::nullopt;
}

IterStep dropwhile_step(VM& vm, Value object) {
    for (uint64_t pass = 0;; ++pass) {
        if (auto e = pass_check(vm, pass)) return std::unexpected(std::move(*e));
        DropWhile& d = fields<DropWhile>(object);
        Held source(vm, d.source);
        if (!d.dropping) return itertools_inner_step(vm, source.get());
        Held predicate(vm, d.predicate);
        IterStep item = itertools_inner_step(vm, source.get());
        if (!item || !*item) return item;
        HeapGuard<Value> held(**item, vm.heap);
        std::expected<bool, RunError> drop = call_predicate(vm, predicate.get(), held.get());
        if (!drop) return std::unexpected(std::move(drop.error()));
        if (*drop) continue;
        fields<DropWhile>(object).dropping = false;
        return held.take();
    }
}

IterStep filterfalse_step(VM& vm, Value object) {
    Held predicate(vm, fields<FilterFalse>(object).predicate);
    Held source(vm, fields<FilterFalse>(object).source);
    for (uint64_t pass = 0;; ++pass) {
        if (auto e = pass_check(vm, pass)) return std::unexpected(std::move(*e));
        IterStep item = itertools_inner_step(vm, source.get());
        if (!item || !*item) return item;
        HeapGuard<Value> held(**item, vm.heap);
        std::expected<bool, RunError> verdict = predicate.get().is_none() ? value_truth(vm, held.get())
                                                                          : call_predicate(vm, predicate.get(), held.get());
        if (!verdict) return std::unexpected(std::move(verdict.error()));
        if (!*verdict) return held.take();
    }
}

IterStep batched_step(VM& vm, Value object) {
    Batched& b = fields<Batched>(object);
    if (!b.source.is_present()) return std::nullopt;
    const uint64_t n = b.n;
    const bool strict = b.strict;
    Held source(vm, b.source);
    const uint64_t hint = std::min(ValueIter(vm, source.get()).length_hint(), n);
    if (hint >= 6251 && vm.heap.tracker().limits.max_memory) {
        const uint64_t bytes = hint >= (uint64_t{1} << 60) ? UINT64_MAX : hint * sizeof(Value);
        if (auto e = vm.heap.tracker().check_memory(bytes)) return std::unexpected(resource_error_into_exception(*e));
    }
    HeapGuard<std::vector<Value>> batch(std::vector<Value>{}, vm.heap);
    for (uint64_t i = 0; i < n; ++i) {
        if ((i & 63) == 63) {
            if (auto e = vm.heap.tracker().check_memory()) return std::unexpected(resource_error_into_exception(*e));
            if (auto e = vm.heap.tracker().check_time()) return std::unexpected(resource_error_into_exception(*e));
        }
        IterStep item = itertools_inner_step(vm, source.get());
        if (!item) return item;
        if (!*item) break;
        batch->push_back(**item);
    }
    if (batch->empty()) {
        clear(vm, fields<Batched>(object).source);
        return std::nullopt;
    }
    if (batch->size() < n && strict) {
        clear(vm, fields<Batched>(object).source);
        return std::unexpected(RunError::exc(ExcType::ValueError, "batched(): incomplete batch"));
    }
    std::vector<Value> items = batch.take();
    return allocate_tuple(items, vm.heap);
}

}  // namespace

IterStep itertools_next(VM& vm, Value object) {
    switch (object.entry()->data<Itertools>().kind()) {
        case ItertoolsKind::Count: return count_step(vm, object);
        case ItertoolsKind::Repeat: return repeat_step(vm, object);
        case ItertoolsKind::Pairwise: return pairwise_step(vm, object);
        case ItertoolsKind::Compress: return compress_step(vm, object);
        case ItertoolsKind::Islice: return islice_step(vm, object);
        case ItertoolsKind::Chain: return chain_step(vm, object);
        case ItertoolsKind::Cycle: return cycle_step(vm, object);
        case ItertoolsKind::TakeWhile: return takewhile_step(vm, object);
        case ItertoolsKind::DropWhile: return dropwhile_step(vm, object);
        case ItertoolsKind::FilterFalse: return filterfalse_step(vm, object);
        case ItertoolsKind::StarMap: return starmap_step(vm, object);
        case ItertoolsKind::Accumulate: return accumulate_step(vm, object);
        case ItertoolsKind::Batched: return batched_step(vm, object);
        case ItertoolsKind::ZipLongest: return zip_longest_step(vm, object);
        case ItertoolsKind::Combinations: return itertools_steps::combinations_step(vm, object);
        case ItertoolsKind::Permutations: return itertools_steps::permutations_step(vm, object);
        case ItertoolsKind::Product: return itertools_steps::product_step(vm, object);
        case ItertoolsKind::GroupBy: return itertools_steps::groupby_step(vm, object);
        case ItertoolsKind::Grouper: return itertools_steps::grouper_step(vm, object);
        case ItertoolsKind::Tee: return itertools_steps::tee_step(vm, object);
        case ItertoolsKind::TeeBlock: return std::nullopt;
    }
    ORVIK_UNREACHABLE("itertools kind out of range");
}

}  // namespace orvik
