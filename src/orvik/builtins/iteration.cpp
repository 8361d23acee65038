#include "orvik/builtins/iteration.h"

#include <fmt/format.h>

#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/containers/iteration.h"
#include "orvik/containers/list_ops.h"
#include "orvik/containers/value_protocols.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/operators/operators.h"
#include "orvik/types/class.h"
#include "orvik/types/iterators.h"
#include "orvik/types/list.h"
#include "orvik/types/tuple.h"
#include "orvik/value/value_view.h"

namespace orvik {

namespace {

bool is_kind(Value v, HeapKind k) { return v.is_ref() && v.entry()->kind() == k; }

std::optional<RunError> check_limits(VM& vm) {
    if (auto e = vm.heap.tracker().check_time()) return resource_error_into_exception(*e);
    if (auto e = vm.heap.tracker().check_memory()) return resource_error_into_exception(*e);
    return std::nullopt;
}

using Step = std::expected<std::optional<Value>, RunError>;

// One step of a map: one item from every iterator, then the function over them.
Step map_step(VM& vm, Value map) {
    Heap& heap = vm.heap;
    const MapFilter& m = map.entry()->data<MapFilter>();
    HeapGuard<Value> function(clone_value(m.function, heap), heap);
    HeapGuard<Value> iterators(clone_value(m.iterator, heap), heap);
    const bool strict = m.strict;
    std::vector<Value> sources;
    clone_values_into_vec(std::span<const Value>(iterators->entry()->data<List>().items), sources, heap);
    HeapGuard<std::vector<Value>> held_sources(std::move(sources), heap);
    HeapGuard<std::vector<Value>> items(std::vector<Value>{}, heap);
    for (size_t index = 0; index < held_sources->size(); ++index) {
        Step item = iterator_step(vm, held_sources.get()[index]);
        if (!item) return item;
        if (!*item) {
            if (strict && index > 0) return std::unexpected(length_mismatch_error("map", index + 1, index, false));
            if (strict) {
                for (size_t other = 1; other < held_sources->size(); ++other) {
                    Step extra = iterator_step(vm, held_sources.get()[other]);
                    if (!extra) return extra;
                    if (*extra) {
                        heap.release(**extra);
                        return std::unexpected(length_mismatch_error("map", other + 1, other, true));
                    }
                }
            }
            return std::nullopt;
        }
        items->push_back(**item);
    }
    std::expected<Value, RunError> r = call_guarded(vm, function.get(), ArgValues::from_vec(items.take()));
    if (!r) return std::unexpected(std::move(r.error()));
    return std::optional<Value>(*r);
}

// One step of a filter: items drawn until one passes.
Step filter_step(VM& vm, Value filter) {
    Heap& heap = vm.heap;
    const MapFilter& f = filter.entry()->data<MapFilter>();
    HeapGuard<Value> function(clone_value(f.function, heap), heap);
    HeapGuard<Value> iterator(clone_value(f.iterator, heap), heap);
    for (uint32_t steps = 1;; ++steps) {
        if (steps % 64 == 0)
            if (auto e = check_limits(vm)) return std::unexpected(std::move(*e));
        Step item = iterator_step(vm, iterator.get());
        if (!item || !*item) return item;
        HeapGuard<Value> held(**item, heap);
        std::expected<bool, RunError> passes;
        if (function->is_none()) {
            passes = value_truth(vm, held.get());
        } else {
            std::expected<Value, RunError> r = call_guarded(vm, function.get(), ArgValues::one(clone_value(held.get(), heap)));
            if (!r) return std::unexpected(std::move(r.error()));
            HeapGuard<Value> verdict(*r, heap);
            passes = value_truth(vm, verdict.get());
        }
        if (!passes) return std::unexpected(std::move(passes.error()));
        if (*passes) return std::optional<Value>(held.take());
    }
}

// One step of iter(callable, sentinel): the callable's result, the end when it equals the sentinel.
Step callable_step(VM& vm, Value iterator) {
    Heap& heap = vm.heap;
    const CallableIterator& c = iterator.entry()->data<CallableIterator>();
    if (c.done) return std::nullopt;
    HeapGuard<Value> callable(clone_value(c.callable, heap), heap);
    HeapGuard<Value> sentinel(clone_value(c.sentinel, heap), heap);
    std::expected<Value, RunError> r = call_guarded(vm, callable.get(), ArgValues{});
    if (!r) {
        if (r.error().is_catchable() && r.error().exc_type() == ExcType::StopIteration) {
            iterator.entry()->data<CallableIterator>().done = true;
            return std::nullopt;
        }
        return std::unexpected(std::move(r.error()));
    }
    HeapGuard<Value> result(*r, heap);
    std::expected<bool, RunError> end = py_eq_bool(vm, result.get(), sentinel.get());
    if (!end) return std::unexpected(std::move(end.error()));
    if (*end) {
        iterator.entry()->data<CallableIterator>().done = true;
        return std::nullopt;
    }
    return std::optional<Value>(result.take());
}

}  // namespace

std::expected<Value, RunError> iterator_of(VM& vm, Value iterable) { return py_iter(vm, iterable); }

std::optional<std::expected<std::optional<Value>, RunError>> builtin_iterator_step(VM& vm, Value iterator) {
    if (!iterator.is_ref()) return std::nullopt;
    HeapEntry* e = iterator.entry();
    if (e->kind() == HeapKind::MapFilter) {
        if (e->data<MapFilter>().is_filter) return filter_step(vm, iterator);
        return map_step(vm, iterator);
    }
    if (e->kind() == HeapKind::CallableIterator) return callable_step(vm, iterator);
    return std::nullopt;
}

std::expected<std::optional<Value>, RunError> iterator_step(VM& vm, Value iterator) {
    return py_iter_next(vm, iterator);
}

bool is_native_iterable(VM& vm, Value v) {
    if (is_kind(v, HeapKind::Instance)) return false;
    return value_is_iterable(v, vm.heap, vm.interns) || value_is_iterator(v, vm.heap, vm.interns);
}

std::expected<Drain, RunError> Drain::of(VM& vm, Value iterable) {
    std::expected<Value, RunError> it = iterator_of(vm, iterable);
    if (!it) return std::unexpected(std::move(it.error()));
    return Drain(vm, *it);
}

std::expected<std::optional<Value>, RunError> Drain::next() {
    if (++steps_ % 64 == 0)
        if (auto e = check_limits(*vm_)) return std::unexpected(std::move(*e));
    return iterator_step(*vm_, iterator_.get());
}

std::expected<std::vector<Value>, RunError> collect_items(VM& vm, Value iterable) {
    Heap& heap = vm.heap;
    if (iterable.is_ref()) {
        std::span<const Value> items;
        bool sequence = true;
        switch (iterable.entry()->kind()) {
            case HeapKind::List: items = iterable.entry()->data<List>().items; break;
            case HeapKind::Tuple: items = iterable.entry()->data<Tuple>().items(); break;
            default: sequence = false;
        }
        if (sequence) {
            if (items.size() > 6250)
                if (auto e = heap.tracker().check_memory(items.size() * sizeof(Value)))
                    return std::unexpected(resource_error_into_exception(*e));
            std::vector<Value> out;
            out.reserve(items.size());
            clone_values_into_vec(items, out, heap);
            return out;
        }
    }
    std::expected<Drain, RunError> drain = Drain::of(vm, iterable);
    if (!drain) return std::unexpected(std::move(drain.error()));
    HeapGuard<std::vector<Value>> out(std::vector<Value>{}, heap);
    for (;;) {
        std::expected<std::optional<Value>, RunError> item = drain->next();
        if (!item) return std::unexpected(std::move(item.error()));
        if (!*item) return out.take();
        out->push_back(**item);
    }
}

RunError length_mismatch_error(std::string_view function, uint64_t argument, uint64_t preceding, bool longer) {
    const std::string before = preceding == 1 ? std::string("argument 1") : fmt::format("arguments 1-{}", preceding);
    return RunError::exc(ExcType::ValueError, fmt::format("{}() argument {} is {} than {}", function, argument,
                                                          longer ? "longer" : "shorter", before));
}

}  // namespace orvik
