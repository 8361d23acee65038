// Counter and defaultdict: construction, counting, the multiset operators, missing keys.
#include "orvik/modules/collections/counter.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>

#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/containers/hashing.h"
#include "orvik/containers/iteration.h"
#include "orvik/containers/list_ops.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/itertools/itertools.h"
#include "orvik/objects/items.h"
#include "orvik/modules/datetime/datetime_module.h"
#include "orvik/operators/operators.h"
#include "orvik/operators/operators_arms.h"
#include "orvik/runtime/loop_limits.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/sorting/sort.h"
#include "orvik/types/dict.h"
#include "orvik/types/list.h"
#include "orvik/types/table_copy.h"
#include "orvik/types/tuple.h"

namespace orvik {

namespace {

using Result = std::expected<Value, RunError>;
using Done = std::expected<void, RunError>;

Dict& dict_at(const Value& v) { return v.entry()->data<Dict>(); }

bool is_counter(const Value& v) {
    return v.is_ref() && v.entry()->kind() == HeapKind::Dict && dict_at(v).is_counter();
}
bool is_dict(const Value& v) { return v.is_ref() && v.entry()->kind() == HeapKind::Dict; }

Value new_counter(Heap& heap) {
    Dict d;
    auto marker = std::make_unique<DictFlavour>();
    marker->kind = DictFlavour::Kind::Counter;
    dict_set_flavour(d, std::move(marker));
    return heap.allocate_value(std::move(d));
}

// counter[key] = value (both consumed).
Done store(VM& vm, const Value& counter, Value key, Value value) {
    auto replaced = dict_set_item(dict_at(counter), key, value, vm);
    if (!replaced) return std::unexpected(std::move(replaced.error()));
    if (*replaced) vm.heap.release(**replaced);
    return {};
}

// The stored count of `key` (a new reference), or the int 0.
std::expected<Value, RunError> count_of(VM& vm, const Value& counter, const Value& key) {
    auto found = dict_get(dict_at(counter), key, vm);
    if (!found) return std::unexpected(std::move(found.error()));
    return found->value_or(Value::integer(0));
}

// counter[key] updated by `delta` (borrowed): current - delta, delta + current or current + delta.
Done add_count(VM& vm, const Value& counter, const Value& key, const Value& delta, bool subtract, bool delta_first) {
    auto current = count_of(vm, counter, key);
    if (!current) return std::unexpected(std::move(current.error()));
    HeapGuard<Value> now(*current, vm.heap);
    OperatorResult next = subtract      ? binary_op_reflected(vm, BinaryOp::Sub, now.get(), delta)
                          : delta_first ? binary_op_reflected(vm, BinaryOp::Add, delta, now.get())
                                        : binary_op_reflected(vm, BinaryOp::Add, now.get(), delta);
    if (!next) return std::unexpected(std::move(next.error()));
    // The addition may have run user code that changed the counter: the store looks again.
    return store(vm, counter, clone_value(key, vm.heap), *next);
}

std::expected<std::vector<ValuePair>, RunError> snapshot(VM& vm, const Value& dict) {
    return dict_clone_pairs(dict_at(dict), vm.heap);
}

// Adds (or subtracts) the pairs (consumed), the counter's count on the left.
Done add_pairs(VM& vm, const Value& counter, std::vector<ValuePair>&& pairs, bool subtract) {
    HeapGuard<std::vector<ValuePair>> held(std::move(pairs), vm.heap);
    for (const ValuePair& p : held.get())
        if (auto r = add_count(vm, counter, p.first, p.second, subtract, false); !r) return r;
    return {};
}

// The mapping step of update and subtract: an update into an empty counter stores the pairs as
// they are; otherwise the mapping's count is the left operand of the addition.
Done apply_pairs(VM& vm, const Value& counter, std::vector<ValuePair>&& pairs, bool subtract) {
    HeapGuard<std::vector<ValuePair>> held(std::move(pairs), vm.heap);
    const bool empty = dict_at(counter).table.live_count() == 0;
    for (ValuePair& p : held.get()) {
        if (!subtract && empty) {
            Value key = std::exchange(p.first, Value::none());
            Value value = std::exchange(p.second, Value::none());
            if (auto r = store(vm, counter, key, value); !r) return r;
        } else if (auto r = add_count(vm, counter, p.first, p.second, subtract, true); !r) {
            return r;
        }
    }
    return {};
}

// Counts every item of an iterable: one hash per item, the slot looked up again after the
// addition (which may run a count's `__add__`).
Done count_items(VM& vm, const Value& counter, const Value& iterable, bool subtract) {
    auto collected = collect_iterable(vm, iterable);
    if (!collected) return std::unexpected(std::move(collected.error()));
    HeapGuard<std::vector<Value>> items(std::move(*collected), vm.heap);
    const Value one = Value::integer(1);
    for (const Value& item : items.get()) {
        if (subtract) {
            if (auto r = add_count(vm, counter, item, one, true, false); !r) return r;
            continue;
        }
        auto hash = py_hash_checked(item, vm, HashUse::DictKey);
        if (!hash) return std::unexpected(std::move(hash.error()));
        auto found = dict_lookup(dict_at(counter), item, *hash, vm);
        if (!found) return std::unexpected(std::move(found.error()));
        Value next;
        if (*found && (*found)->is_int() && (*found)->as_int() < INT64_MAX) {
            next = Value::integer((*found)->as_int() + 1);
        } else {
            HeapGuard<Value> now(found->value_or(Value::integer(0)), vm.heap);
            OperatorResult sum = binary_op_reflected(vm, BinaryOp::Add, now.get(), one);
            if (!sum) return std::unexpected(std::move(sum.error()));
            next = *sum;
        }
        auto replaced = dict_set_item_hashed(dict_at(counter), clone_value(item, vm.heap), next, *hash, vm);
        if (!replaced) return std::unexpected(std::move(replaced.error()));
        if (*replaced) vm.heap.release(**replaced);
    }
    return {};
}

// The keyword arguments as (name, value) pairs in call order.
std::vector<ValuePair> keyword_pairs(KwargsValues&& keywords, Heap& heap) {
    std::vector<ValuePair> pairs;
    HeapGuard<KwargsIter> named(KwargsIter(std::move(keywords)), heap);
    while (auto kw = named->next()) pairs.push_back(*kw);
    return pairs;
}

// The body of update, subtract and the constructor: the positional source (borrowed), then the
// keywords (consumed).
Done counter_update(VM& vm, const Value& counter, std::optional<Value> source, KwargsValues&& keywords, bool subtract) {
    HeapGuard<KwargsValues> kw(std::move(keywords), vm.heap);
    HeapView guard = vm.heap.view(counter);
    if (source && !source->is_none()) {
        if (is_dict(*source)) {
            if (!subtract && dict_at(counter).table.live_count() == 0) {
                if (!same_bits(*source, counter)) {
                    auto table = clone_checked(dict_at(*source).table, vm.heap);
                    if (!table) return std::unexpected(std::move(table.error()));
                    Dict& target = dict_at(counter);
                    dict_clear(target, vm.heap);
                    target.table = std::move(*table);
                    target.contains_refs = true;
                }
            } else {
                auto pairs = snapshot(vm, *source);
                if (!pairs) return std::unexpected(std::move(pairs.error()));
                if (auto r = apply_pairs(vm, counter, std::move(*pairs), subtract); !r) return r;
            }
        } else if (auto r = count_items(vm, counter, *source, subtract); !r) {
            return r;
        }
    }
    if (kw->size() == 0) return {};
    return apply_pairs(vm, counter, keyword_pairs(kw.take(), vm.heap), subtract);
}

// The one optional positional argument of update, subtract and the constructor.
std::expected<std::pair<std::optional<Value>, KwargsValues>, RunError> counting_args(VM& vm, ArgValues&& args,
                                                                                    std::string_view name) {
    ArgValues::Sources sources = std::move(args).into_sources();
    HeapGuard<PositionalArgs> positional(std::move(sources.positional), vm.heap);
    HeapGuard<KwargsValues> keywords(std::move(sources.keywords), vm.heap);
    if (positional->size() > 1)
        return std::unexpected(type_error(fmt::format("{}() takes from 1 to 2 positional arguments but {} were given", name,
                                                      positional->size() + 1)));
    std::optional<Value> source;
    if (!positional->empty()) source = positional->take();
    return std::pair<std::optional<Value>, KwargsValues>(source, keywords.take());
}

Result counter_total(VM& vm, const Value& counter) {
    auto pairs = snapshot(vm, counter);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    HeapGuard<std::vector<ValuePair>> held(std::move(*pairs), vm.heap);
    Value sum = Value::integer(0);
    for (const ValuePair& p : held.get()) {
        OperatorResult next = binary_op_reflected(vm, BinaryOp::Add, sum, p.second);
        vm.heap.release(sum);
        if (!next) return std::unexpected(std::move(next.error()));
        sum = *next;
    }
    return sum;
}

Result counter_elements(VM& vm, const Value& counter) {
    const DictStorage& table = dict_at(counter).table;
    std::vector<std::pair<Value, uint64_t>> runs;
    uint64_t total = 0;
    CounterElementsWalk walk(table);
    for (;;) {
        auto step = walk.next(vm.heap, vm.interns);
        if (!step) return std::unexpected(std::move(step.error()));
        if (!*step) break;
        runs.emplace_back((*step)->key, (*step)->repeat);
        total = (*step)->repeat > UINT64_MAX - total ? UINT64_MAX : total + (*step)->repeat;
    }
    if (total >= 6251) {
        if (auto e = memory_room_error(vm, total)) return std::unexpected(std::move(*e));
        // Without a memory limit a list past the itertools ceiling is refused the same way, so
        // that a huge count never ends the worker through a refused allocation.
        if (!vm.heap.tracker().limits.max_memory && total > kUnlimitedEstimateCeiling / 16)
            return std::unexpected(RunError::exc(ExcType::MemoryError));
    }
    std::vector<Value> items;
    items.reserve(total);
    for (const auto& [key, repeat] : runs)
        for (uint64_t i = 0; i < repeat; ++i) items.push_back(clone_value(key, vm.heap));
    return allocate_list(std::move(items), vm.heap);
}

// Positions of `counts` in descending order, equal counts in their order; the first comparison
// error is returned.
std::expected<std::vector<size_t>, RunError> sort_desc(VM& vm, const std::vector<Value>& counts) {
    std::vector<uint64_t> order(counts.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (std::optional<RunError> failure = sort_indices(vm, order, counts, true)) return std::unexpected(std::move(*failure));
    return std::vector<size_t>(order.begin(), order.end());
}

// The positions of the n largest of `counts` (1 < n < counts.size()), largest first, equal counts
// in their order: a min-heap of n entries (position, order) selects them in one pass, as
// heapq.nlargest does; the first comparison error is returned.
class LargestSelection {
public:
    LargestSelection(VM& vm, const std::vector<Value>& counts) : vm_(vm), counts_(counts) {}

    std::expected<std::vector<size_t>, RunError> select(size_t n) {
        const size_t m = counts_.size();
        heap_.reserve(n);
        for (size_t i = 0; i < n; ++i) heap_.push_back({i, i});
        if (!heapify()) return failed();
        uint64_t next_order = n;
        for (size_t j = n; j < m; ++j) {
            if (j % 64 == 63)
                if (auto e = time_limit_error(vm_)) return std::unexpected(std::move(*e));
            auto less = compare_ordering(vm_, CmpOp::Lt, counts_[heap_[0].position], counts_[j]);
            if (!less) return std::unexpected(std::move(less.error()));
            if (!*less) continue;
            heap_[0] = {j, next_order++};
            if (!sift_up(0)) return failed();
        }
        // Descending by the entry order: reverse, stable ascending sort, reverse.
        std::reverse(heap_.begin(), heap_.end());
        EntryComparer cmp{*this};
        const bool sorted = sorting::timsort(std::span<Entry>(heap_), cmp);
        if (!sorted) return failed();
        std::reverse(heap_.begin(), heap_.end());
        std::vector<size_t> order;
        order.reserve(heap_.size());
        for (const Entry& e : heap_) order.push_back(e.position);
        return order;
    }

private:
    struct Entry {
        size_t position;
        uint64_t order;
    };

    // Equal counts (the same object, or == by truthiness): the entry added later is the lesser;
    // otherwise the counts' `<`.
    std::expected<bool, RunError> entry_less(const Entry& a, const Entry& b) {
        const Value x = counts_[a.position], y = counts_[b.position];
        auto equal = py_eq_bool(vm_, x, y);
        if (!equal) return std::unexpected(std::move(equal.error()));
        if (*equal) return b.order < a.order;
        return compare_ordering(vm_, CmpOp::Lt, x, y);
    }
    // The merge sort's comparer over entries: the time limit on every 64th comparison, then
    // `entry_less`; an error is kept as the selection's failure.
    struct EntryComparer {
        LargestSelection& selection;
        uint64_t count = 0;
        sorting::Lt lt(const Entry& a, const Entry& b) {
            if ((++count & 63) == 63) {
                if (auto e = time_limit_error(selection.vm_)) {
                    selection.failure_ = std::move(*e);
                    return sorting::Lt::Abort;
                }
            }
            auto less = selection.entry_less(a, b);
            if (!less) {
                selection.failure_ = std::move(less.error());
                return sorting::Lt::Abort;
            }
            return *less ? sorting::Lt::Less : sorting::Lt::NotLess;
        }
    };
    bool less_or_fail(const Entry& a, const Entry& b) {
        if (failure_) return false;
        auto less = entry_less(a, b);
        if (!less) {
            failure_ = std::move(less.error());
            return false;
        }
        return *less;
    }
    std::unexpected<RunError> failed() { return std::unexpected(std::move(*failure_)); }

    // Moves the entry at `pos` up towards `start` while it is less than its parent.
    bool sift_down(size_t start, size_t pos) {
        const Entry item = heap_[pos];
        while (pos > start) {
            const size_t parent = (pos - 1) >> 1;
            const bool less = less_or_fail(item, heap_[parent]);
            if (failure_) return false;
            if (!less) break;
            heap_[pos] = heap_[parent];
            pos = parent;
        }
        heap_[pos] = item;
        return true;
    }
    // The bottom-up sift: the lesser child moves up into the hole down to a leaf (the right child
    // unless the left one is less), then the displaced entry moves back up.
    bool sift_up(size_t pos) {
        const size_t end = heap_.size(), start = pos, limit = end >> 1;
        const Entry item = heap_[pos];
        while (pos < limit) {
            size_t child = 2 * pos + 1;
            if (child + 1 < end) {
                const bool left_less = less_or_fail(heap_[child], heap_[child + 1]);
                if (failure_) return false;
                if (!left_less) ++child;
            }
            heap_[pos] = heap_[child];
            pos = child;
        }
        heap_[pos] = item;
        return sift_down(start, pos);
    }
    bool heapify() {
        const size_t n = heap_.size();
        if (n <= 2500) {
            for (size_t i = n >> 1; i-- > 0;)
                if (!sift_up(i)) return false;
            return true;
        }
        // Cache-friendly order for large heaps: subtrees are finished while they are still in cache.
        const size_t m2 = n >> 1;
        const size_t leftmost = std::bit_floor(m2 + 1) - 1;
        const size_t half = m2 >> 1;
        const auto sift_chain = [&](size_t i) {
            for (size_t j = i;; j >>= 1) {
                if (!sift_up(j)) return false;
                if (!(j & 1)) return true;
            }
        };
        for (size_t i = leftmost; i-- > half;)
            if (!sift_chain(i)) return false;
        for (size_t i = m2; i-- > leftmost;)
            if (!sift_chain(i)) return false;
        return true;
    }

    VM& vm_;
    const std::vector<Value>& counts_;
    std::vector<Entry> heap_;
    std::optional<RunError> failure_;
};

// The limit of most_common: none for all entries.
std::expected<std::optional<uint64_t>, RunError> most_common_limit(VM& vm, const Value& n) {
    if (n.is_none()) return std::optional<uint64_t>();
    if (n.is(ValueKind::Bool)) return std::optional<uint64_t>(n.as_bool() ? 1 : 0);
    if (n.is_int()) return std::optional<uint64_t>(n.as_int() < 0 ? 0 : static_cast<uint64_t>(n.as_int()));
    if (n.is(ValueKind::InternLongInt) || (n.is_ref() && n.entry()->kind() == HeapKind::LongInt)) {
        auto negative = compare_ordering(vm, CmpOp::Lt, n, Value::integer(0));
        if (!negative) return std::unexpected(std::move(negative.error()));
        return *negative ? std::optional<uint64_t>(0) : std::optional<uint64_t>();
    }
    return std::unexpected(
        type_error(fmt::format("'{}' object cannot be interpreted as an integer", value_type_name(vm, n))));
}

Result counter_most_common(VM& vm, const Value& counter, ArgValues&& args) {
    const size_t positional = args.positional_count();
    if (positional > 1 || args.has_keywords()) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error(fmt::format("most_common expected at most 1 argument, got {}", positional)));
    }
    std::optional<uint64_t> limit;
    if (positional == 1) {
        ArgValues::Sources sources = std::move(args).into_sources();
        HeapGuard<PositionalArgs> p(std::move(sources.positional), vm.heap);
        HeapGuard<KwargsValues> k(std::move(sources.keywords), vm.heap);
        auto n = most_common_limit(vm, p->remaining()[0]);
        if (!n) return std::unexpected(std::move(n.error()));
        limit = *n;
        if (limit && *limit == 0) return allocate_list({}, vm.heap);
    } else {
        drop_with_heap(std::move(args), vm.heap);
    }
    auto pairs = snapshot(vm, counter);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    HeapGuard<std::vector<ValuePair>> held(std::move(*pairs), vm.heap);
    const size_t m = held->size();
    std::vector<Value> counts;
    counts.reserve(m);
    for (const ValuePair& p : held.get()) counts.push_back(p.second);  // borrowed from the snapshot
    std::vector<size_t> order;
    if (limit && *limit == 1 && m > 0) {
        size_t best = 0;
        for (size_t k = 1; k < m; ++k) {
            if (k % 64 == 63)
                if (auto e = time_limit_error(vm)) return std::unexpected(std::move(*e));
            auto greater = compare_ordering(vm, CmpOp::Gt, counts[k], counts[best]);
            if (!greater) return std::unexpected(std::move(greater.error()));
            if (*greater) best = k;
        }
        order.push_back(best);
    } else if (limit && *limit < m) {
        auto selected = LargestSelection(vm, counts).select(*limit);
        if (!selected) return std::unexpected(std::move(selected.error()));
        order = std::move(*selected);
    } else {
        auto sorted = sort_desc(vm, counts);
        if (!sorted) return std::unexpected(std::move(sorted.error()));
        order = std::move(*sorted);
    }
    if (order.size() < m && dict_at(counter).table.live_count() != m)
        return std::unexpected(RunError::exc(ExcType::RuntimeError, "dictionary changed size during iteration"));
    std::vector<Value> items;
    items.reserve(order.size());
    for (size_t position : order) {
        const Value pair[2] = {clone_value(held.get()[position].first, vm.heap),
                               clone_value(held.get()[position].second, vm.heap)};
        items.push_back(allocate_tuple(pair, vm.heap));
    }
    return allocate_list(std::move(items), vm.heap);
}

// The builtin three-way order of two counts (numbers, strings, bytes, sequences, dates; no
// dunder of a count runs): none when the pair is unordered (a NaN) or not comparable.
std::expected<std::optional<std::partial_ordering>, RunError> count_order(VM& vm, Value x, Value y) {
    using Order = std::optional<std::partial_ordering>;
    const auto ordered = [](std::partial_ordering o) {
        return o == std::partial_ordering::unordered ? Order() : Order(o);
    };
    if (auto a = number_of(vm, x)) {
        auto b = number_of(vm, y);
        if (!b || a->kind == Number::Kind::Complex || b->kind == Number::Kind::Complex) return Order();
        return ordered(number_order(*a, *b));
    }
    if (auto o = sequence_order(vm, x, y)) {
        if (!*o) return std::unexpected(std::move(o->error()));
        return ordered(**o);
    }
    if (auto o = datetime_order(vm.heap, x, y)) return ordered(*o);
    return Order();
}

// Removes every key whose count is not greater than 0.
Done keep_positive(VM& vm, const Value& counter) {
    auto pairs = snapshot(vm, counter);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    HeapGuard<std::vector<ValuePair>> held(std::move(*pairs), vm.heap);
    std::vector<size_t> drop;
    for (size_t i = 0; i < held->size(); ++i) {
        auto positive = compare_ordering(vm, CmpOp::Gt, held.get()[i].second, Value::integer(0));
        if (!positive) return std::unexpected(std::move(positive.error()));
        if (!*positive) drop.push_back(i);
    }
    for (size_t i : drop) {
        auto removed = dict_pop(dict_at(counter), held.get()[i].first, vm);
        if (!removed) return std::unexpected(std::move(removed.error()));
        if (*removed) {
            vm.heap.release((*removed)->first);
            vm.heap.release((*removed)->second);
        }
    }
    return {};
}

// The pair walk of | and &: for every key of `a` the larger (|) or smaller (&) count, then for
// | the keys only `b` has.
Done merge_extreme(VM& vm, const Value& result, const Value& a, const Value& b, bool is_union) {
    auto left = snapshot(vm, a);
    if (!left) return std::unexpected(std::move(left.error()));
    HeapGuard<std::vector<ValuePair>> lhs(std::move(*left), vm.heap);
    for (const ValuePair& p : lhs.get()) {
        auto other = count_of(vm, b, p.first);
        if (!other) return std::unexpected(std::move(other.error()));
        HeapGuard<Value> o(*other, vm.heap);
        auto less = compare_ordering(vm, CmpOp::Lt, p.second, o.get());
        if (!less) return std::unexpected(std::move(less.error()));
        const Value chosen = (*less == is_union) ? o.get() : p.second;
        if (auto r = store(vm, result, clone_value(p.first, vm.heap), clone_value(chosen, vm.heap)); !r) return r;
    }
    if (is_union) {
        auto right = snapshot(vm, b);
        if (!right) return std::unexpected(std::move(right.error()));
        HeapGuard<std::vector<ValuePair>> rhs(std::move(*right), vm.heap);
        for (const ValuePair& p : rhs.get()) {
            auto present = dict_contains(dict_at(a), p.first, vm);
            if (!present) return std::unexpected(std::move(present.error()));
            if (*present) continue;
            if (auto r = store(vm, result, clone_value(p.first, vm.heap), clone_value(p.second, vm.heap)); !r) return r;
        }
    }
    return {};
}

}  // namespace

std::expected<Value, RunError> counter_new(VM& vm, ArgValues&& args) {
    auto parsed = counting_args(vm, std::move(args), "Counter.__init__");
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    HeapGuard<Value> source(parsed->first.value_or(Value::none()), vm.heap);
    HeapGuard<Value> result(new_counter(vm.heap), vm.heap);
    if (auto r = counter_update(vm, result.get(), source.get(), std::move(parsed->second), false); !r)
        return std::unexpected(std::move(r.error()));
    return result.take();
}

std::expected<Value, RunError> defaultdict_new(VM& vm, ArgValues&& args) {
    std::optional<Value> factory;
    if (args.positional_count() > 0) {
        ArgValues::Sources sources = std::move(args).into_sources();
        factory = sources.positional.take();
        std::vector<Value> rest(sources.positional.remaining().begin(), sources.positional.remaining().end());
        sources.positional.advance(rest.size());
        args = ArgValues::make(std::move(rest), std::move(sources.keywords));
    }
    HeapGuard<Value> f(factory.value_or(Value::none()), vm.heap);
    if (!f->is_none() && !value_is_callable(vm, f.get())) {
        drop_with_heap(std::move(args), vm.heap);
        return std::unexpected(type_error("first argument must be callable or None"));
    }
    std::expected<Value, RunError> made = call_sync(vm, call_builtin_type(vm, Type::Dict, std::move(args)));
    if (!made) return made;
    auto marker = std::make_unique<DictFlavour>();
    marker->kind = DictFlavour::Kind::DefaultFactory;
    marker->default_factory = f.take();
    Dict& d = dict_at(*made);
    if (d.flavour && d.flavour->kind == DictFlavour::Kind::DefaultFactory) vm.heap.release(d.flavour->default_factory);
    d.flavour.reset();
    dict_set_flavour(d, std::move(marker));
    return *made;
}

std::optional<std::expected<Value, RunError>> call_counter_method(VM& vm, const Value& counter, std::string_view name,
                                                                  ArgValues& args) {
    HeapView guard = vm.heap.view(counter);
    if (name == "update" || name == "subtract") {
        const bool subtract = name == "subtract";
        auto parsed = counting_args(vm, std::move(args), subtract ? "Counter.subtract" : "Counter.update");
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        HeapGuard<Value> source(parsed->first.value_or(Value::none()), vm.heap);
        if (auto r = counter_update(vm, counter, source.get(), std::move(parsed->second), subtract); !r)
            return std::unexpected(std::move(r.error()));
        return Value::none();
    }
    if (name == "total" || name == "elements") {
        if (auto r = std::move(args).check_no_args(name, vm.heap); !r) return std::unexpected(std::move(r.error()));
        return name == "total" ? counter_total(vm, counter) : counter_elements(vm, counter);
    }
    if (name == "most_common") return counter_most_common(vm, counter, std::move(args));
    return std::nullopt;
}

std::expected<Value, RunError> dict_missing_key(VM& vm, const Value& dict, const Value& key) {
    const Dict& d = dict_at(dict);
    if (!d.is_default_dict() || d.flavour->default_factory.is_none()) return std::unexpected(dict_missing_key_error(key, vm));
    HeapGuard<Value> factory(clone_value(d.flavour->default_factory, vm.heap), vm.heap);
    HeapView guard = vm.heap.view(dict);
    auto made = call_guarded(vm, factory.get(), ArgValues());
    if (!made) return made;
    HeapGuard<Value> result(*made, vm.heap);
    auto replaced = dict_set_item(dict_at(dict), clone_value(key, vm.heap), clone_value(result.get(), vm.heap), vm);
    if (!replaced) return std::unexpected(std::move(replaced.error()));
    if (*replaced) vm.heap.release(**replaced);
    return result.take();
}

OpOutcome counter_binary(VM& vm, BinaryOp op, Value a, Value b) {
    if (!is_counter(a) || !is_counter(b)) return std::nullopt;
    if (op != BinaryOp::Add && op != BinaryOp::Sub && op != BinaryOp::Or && op != BinaryOp::And) return std::nullopt;
    HeapView ga = vm.heap.view(a), gb = vm.heap.view(b);
    HeapGuard<Value> result(new_counter(vm.heap), vm.heap);
    if (op == BinaryOp::Add || op == BinaryOp::Sub) {
        auto left = snapshot(vm, a);
        if (!left) return std::unexpected(std::move(left.error()));
        if (auto r = add_pairs(vm, result.get(), std::move(*left), false); !r) return std::unexpected(std::move(r.error()));
        auto right = snapshot(vm, b);
        if (!right) return std::unexpected(std::move(right.error()));
        if (auto r = add_pairs(vm, result.get(), std::move(*right), op == BinaryOp::Sub); !r)
            return std::unexpected(std::move(r.error()));
    } else if (auto r = merge_extreme(vm, result.get(), a, b, op == BinaryOp::Or); !r) {
        return std::unexpected(std::move(r.error()));
    }
    if (auto r = keep_positive(vm, result.get()); !r) return std::unexpected(std::move(r.error()));
    return std::optional<Value>(result.take());
}

OpOutcome counter_unary(VM& vm, UnaryOp op, Value a) {
    if (!is_counter(a) || op == UnaryOp::Invert) return std::nullopt;
    HeapView ga = vm.heap.view(a);
    HeapGuard<Value> result(new_counter(vm.heap), vm.heap);
    auto pairs = snapshot(vm, a);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    HeapGuard<std::vector<ValuePair>> held(std::move(*pairs), vm.heap);
    for (const ValuePair& p : held.get()) {
        if (op == UnaryOp::Pos) {
            if (auto r = store(vm, result.get(), clone_value(p.first, vm.heap), clone_value(p.second, vm.heap)); !r)
                return std::unexpected(std::move(r.error()));
            continue;
        }
        auto negative = compare_ordering(vm, CmpOp::Lt, p.second, Value::integer(0));
        if (!negative) return std::unexpected(std::move(negative.error()));
        if (!*negative) continue;
        OperatorResult flipped = binary_op_reflected(vm, BinaryOp::Sub, Value::integer(0), p.second);
        if (!flipped) return std::unexpected(std::move(flipped.error()));
        if (auto r = store(vm, result.get(), clone_value(p.first, vm.heap), *flipped); !r)
            return std::unexpected(std::move(r.error()));
    }
    if (auto r = keep_positive(vm, result.get()); !r) return std::unexpected(std::move(r.error()));
    return std::optional<Value>(result.take());
}

std::expected<bool, RunError> counter_inplace(VM& vm, BinaryOp op, Value a, Value b) {
    if (!is_counter(a)) return false;
    if (op != BinaryOp::Add && op != BinaryOp::Sub && op != BinaryOp::Or && op != BinaryOp::And) return false;
    HeapView ga = vm.heap.view(a);
    if (op != BinaryOp::And && !is_dict(b))
        return std::unexpected(RunError::exc(ExcType::AttributeError,
                                             fmt::format("'{}' object has no attribute 'items'", value_type_name(vm, b))));
    if (op == BinaryOp::Add || op == BinaryOp::Sub) {
        auto pairs = snapshot(vm, b);
        if (!pairs) return std::unexpected(std::move(pairs.error()));
        if (auto r = add_pairs(vm, a, std::move(*pairs), op == BinaryOp::Sub); !r) return std::unexpected(std::move(r.error()));
    } else if (op == BinaryOp::Or) {
        auto pairs = snapshot(vm, b);
        if (!pairs) return std::unexpected(std::move(pairs.error()));
        HeapGuard<std::vector<ValuePair>> held(std::move(*pairs), vm.heap);
        for (const ValuePair& p : held.get()) {
            auto current = count_of(vm, a, p.first);
            if (!current) return std::unexpected(std::move(current.error()));
            HeapGuard<Value> c(*current, vm.heap);
            auto greater = compare_ordering(vm, CmpOp::Gt, p.second, c.get());
            if (!greater) return std::unexpected(std::move(greater.error()));
            if (*greater)
                if (auto r = store(vm, a, clone_value(p.first, vm.heap), clone_value(p.second, vm.heap)); !r)
                    return std::unexpected(std::move(r.error()));
        }
    } else {
        auto pairs = snapshot(vm, a);
        if (!pairs) return std::unexpected(std::move(pairs.error()));
        HeapGuard<std::vector<ValuePair>> held(std::move(*pairs), vm.heap);
        for (const ValuePair& p : held.get()) {
            auto other = py_getitem(vm, b, p.first);
            if (!other) return std::unexpected(std::move(other.error()));
            HeapGuard<Value> o(*other, vm.heap);
            auto less = compare_ordering(vm, CmpOp::Lt, o.get(), p.second);
            if (!less) return std::unexpected(std::move(less.error()));
            if (*less)
                if (auto r = store(vm, a, clone_value(p.first, vm.heap), o.take()); !r) return std::unexpected(std::move(r.error()));
        }
    }
    if (auto r = keep_positive(vm, a); !r) return std::unexpected(std::move(r.error()));
    return true;
}

std::optional<std::expected<bool, RunError>> counter_compare(VM& vm, CmpOp op, Value left, Value right) {
    if (!is_counter(left) || !is_counter(right)) return std::nullopt;
    const bool below = op == CmpOp::Lt || op == CmpOp::LtE;
    const bool strict = op == CmpOp::Lt || op == CmpOp::Gt;
    const std::string_view symbol = below ? "<=" : ">=";
    // The count pairs: left's keys in its order, then the keys only right holds.
    auto left_pairs = snapshot(vm, left);
    if (!left_pairs) return std::expected<bool, RunError>(std::unexpected(std::move(left_pairs.error())));
    HeapGuard<std::vector<ValuePair>> lefts(std::move(*left_pairs), vm.heap);
    auto right_pairs = snapshot(vm, right);
    if (!right_pairs) return std::expected<bool, RunError>(std::unexpected(std::move(right_pairs.error())));
    HeapGuard<std::vector<ValuePair>> rights(std::move(*right_pairs), vm.heap);
    HeapGuard<std::vector<ValuePair>> pairs(std::vector<ValuePair>(), vm.heap);
    for (const ValuePair& p : lefts.get()) {
        auto y = count_of(vm, right, p.first);
        if (!y) return std::expected<bool, RunError>(std::unexpected(std::move(y.error())));
        pairs->emplace_back(clone_value(p.second, vm.heap), *y);
    }
    for (const ValuePair& p : rights.get()) {
        auto present = dict_contains(dict_at(left), p.first, vm);
        if (!present) return std::expected<bool, RunError>(std::unexpected(std::move(present.error())));
        if (!*present) pairs->emplace_back(Value::integer(0), clone_value(p.second, vm.heap));
    }
    bool differs = false;
    for (const ValuePair& p : pairs.get()) {
        auto order = count_order(vm, p.first, p.second);
        if (!order) return std::expected<bool, RunError>(std::unexpected(std::move(order.error())));
        if (!*order)
            return std::expected<bool, RunError>(std::unexpected(type_error(
                fmt::format("'{}' not supported between instances of '{}' and '{}'", symbol,
                            value_type_name(vm, p.first), value_type_name(vm, p.second)))));
        const std::partial_ordering o = **order;
        if (o == std::partial_ordering::equivalent) continue;
        if ((o == std::partial_ordering::greater) == below) return std::expected<bool, RunError>(false);
        differs = true;
    }
    return std::expected<bool, RunError>(!strict || differs);
}

std::expected<std::vector<size_t>, RunError> counter_repr_order(VM& vm, const std::vector<Value>& counts) {
    auto sorted = sort_desc(vm, counts);
    if (sorted) return sorted;
    if (!sorted.error().is_catchable() || sorted.error().exc_type() != ExcType::TypeError) return sorted;
    std::vector<size_t> order(counts.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    return order;
}

}  // namespace orvik
