#include "orvik/builtins/iteration.h"

#include <algorithm>

#include <fmt/format.h>

#include "orvik/args/value_vectors.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/sync_call.h"
#include "orvik/containers/iteration.h"
#include "orvik/containers/list_ops.h"
#include "orvik/containers/value_protocols.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/intern/storage.h"
#include "orvik/operators/operators.h"
#include "orvik/types/class.h"
#include "orvik/types/deque.h"
#include "orvik/types/set.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"
#include "orvik/types/iterators.h"
#include "orvik/types/list.h"
#include "orvik/types/tuple.h"
#include "orvik/value/value_view.h"

namespace orvik {

namespace {

// The limits of a long native loop: memory (when the run has a limit), then time.
std::optional<RunError> check_limits(VM& vm) {
    if (auto e = vm.heap.tracker().check_memory()) return resource_error_into_exception(*e);
    if (auto e = vm.heap.tracker().check_time()) return resource_error_into_exception(*e);
    return std::nullopt;
}

uint64_t remaining(uint64_t length, uint64_t position) { return length > position ? length - position : 0; }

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

ValueIter::ValueIter(VM& vm, Value iterator) : vm_(&vm), iterator_(iterator) {
    if (iterator.is_ref()) view_.emplace(iterator.entry());
}

uint64_t ValueIter::length_hint() const {
    if (!view_) return 0;
    Heap& heap = vm_->heap;
    switch (view_->kind()) {
        case HeapKind::ListIterator: {
            const ListIterator& it = view_->data<ListIterator>();
            const List* list = heap.get_entry(it.source).data_if<List>();
            if (!list) ORVIK_UNREACHABLE("list iterator must reference a list");
            return remaining(list->items.size(), it.position);
        }
        case HeapKind::DequeIterator: {
            const DequeIterator& it = view_->data<DequeIterator>();
            const Deque* deque = heap.get_entry(it.source).data_if<Deque>();
            if (!deque) ORVIK_UNREACHABLE("deque iterator must reference a deque");
            return remaining(deque->len, it.position);
        }
        case HeapKind::TupleIterator: {
            const TupleIterator& it = view_->data<TupleIterator>();
            HeapEntry& source = heap.get_entry(it.source);
            if (const Tuple* t = source.data_if<Tuple>()) return remaining(t->size(), it.position);
            if (const NamedTuple* t = source.data_if<NamedTuple>()) return remaining(t->items.size(), it.position);
            ORVIK_UNREACHABLE("tuple iterator must reference a tuple or a named tuple");
        }
        case HeapKind::StringIterator: {
            const StringIterator& it = view_->data<StringIterator>();
            const std::optional<std::string_view> text = str_value_text(it.string, heap, vm_->interns);
            if (!text) ORVIK_UNREACHABLE("string iterator must reference a string");
            return it.position >= text->size() ? 0 : utf8_char_count(text->substr(it.position));
        }
        case HeapKind::BytesIterator: {
            const BytesIterator& it = view_->data<BytesIterator>();
            const Value& source = it.source;
            const uint64_t length = source.is(ValueKind::InternBytes)
                                        ? vm_->interns.get_bytes(source.bytes_id()).bytes.size()
                                        : source.entry()->data<Bytes>().bytes.size();
            return remaining(length, it.position);
        }
        case HeapKind::RangeIterator: return view_->data<RangeIterator>().remaining;
        case HeapKind::DictKeyIterator: return view_->data<DictKeyIterator>().bound;
        case HeapKind::DictItemIterator: return view_->data<DictItemIterator>().bound;
        case HeapKind::DictValueIterator: return view_->data<DictValueIterator>().bound;
        case HeapKind::SetIterator: {
            const SetIterator& it = view_->data<SetIterator>();
            HeapEntry& source = heap.get_entry(it.set);
            const SetStorage& table = it.frozen ? source.data<FrozenSet>().table : source.data<Set>().table;
            return table.live_count() == it.size && (it.step_state & 3) == 0 ? it.bound : 0;
        }
        default: return 0;
    }
}

std::expected<std::optional<Value>, RunError> ValueIter::next() {
    if (steps_ % 64 == 63)
        if (auto e = check_limits(*vm_)) return std::unexpected(std::move(*e));
    ++steps_;
    return iterator_step(*vm_, iterator_);
}

std::expected<Drain, RunError> Drain::of(VM& vm, Value iterable) {
    std::expected<Value, RunError> it = iterator_of(vm, iterable);
    if (!it) return std::unexpected(std::move(it.error()));
    return Drain(vm, *it);
}

ListCursor::ListCursor(VM& vm, Value list) : ItemCursor(vm, list) {
    ORVIK_ASSERT(list.is_ref() && list.entry()->kind() == HeapKind::List);
}

TupleCursor::TupleCursor(VM& vm, Value tuple) : ItemCursor(vm, tuple) {
    ORVIK_ASSERT(tuple.is_ref() &&
                 (tuple.entry()->kind() == HeapKind::Tuple || tuple.entry()->kind() == HeapKind::NamedTuple));
}

ItemCursor::~ItemCursor() { vm_->heap.release(lent_); }

std::expected<std::optional<Value>, RunError> ItemCursor::next() {
    vm_->heap.release(std::exchange(lent_, Value::undefined()));
    if (position_ % 64 == 63)
        if (auto e = vm_->heap.tracker().check_time()) return std::unexpected(resource_error_into_exception(*e));
    HeapEntry* e = sequence_.entry();
    std::span<const Value> items;
    switch (e->kind()) {
        case HeapKind::List: items = e->data<List>().items; break;
        case HeapKind::Tuple: items = e->data<Tuple>().items(); break;
        default: items = e->data<NamedTuple>().items; break;
    }
    if (position_ >= items.size()) return std::nullopt;
    lent_ = clone_value(items[position_++], vm_->heap);
    return lent_;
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
            std::expected<std::vector<Value>, ResourceError> copy = copy_values_checked(items, heap);
            if (!copy) return std::unexpected(resource_error_into_exception(copy.error()));
            return std::move(*copy);
        }
    }
    std::expected<Drain, RunError> drain = Drain::of(vm, iterable);
    if (!drain) return std::unexpected(std::move(drain.error()));
    HeapGuard<std::vector<Value>> out(std::vector<Value>{}, heap);
    // The estimate sizes the buffer (at most 65,536 slots, their memory asked first above 6,250).
    const uint64_t hint = std::min<uint64_t>(drain->length_hint(), 65536);
    if (hint > 6250)
        if (auto e = heap.tracker().check_memory(hint * sizeof(Value))) return std::unexpected(resource_error_into_exception(*e));
    out->reserve(hint);
    for (;;) {
        std::expected<std::optional<Value>, RunError> item = drain->next();
        if (!item) return std::unexpected(std::move(item.error()));
        if (!*item) return out.take();
        if (auto grown = check_value_vec_growth(heap, out->size(), out->capacity(), **item); !grown)
            return std::unexpected(std::move(grown.error()));
        out->push_back(**item);
    }
}

RunError length_mismatch_error(std::string_view function, uint64_t argument, uint64_t preceding, bool longer) {
    const std::string before = preceding == 1 ? std::string("argument 1") : fmt::format("arguments 1-{}", preceding);
    return RunError::exc(ExcType::ValueError, fmt::format("{}() argument {} is {} than {}", function, argument,
                                                          longer ? "longer" : "shorter", before));
}

}  // namespace orvik
