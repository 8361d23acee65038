#include "orvik/modules/csv/csv_objects.h"
#include "orvik/containers/value_protocols.h"

#include <array>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/bits_keys.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/containers/equality.h"
#include "orvik/containers/hashing.h"
#include "orvik/containers/probe.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/container_iterators.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
#include "orvik/intern/storage.h"
#include "orvik/operators/operators.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/types/iterator_kinds.h"
#include "orvik/types/str_arg.h"
#include "orvik/types/str_value.h"

namespace orvik {

namespace {

uint64_t range_len(const Range& r) {
    if (r.step > 0 && r.start < r.stop) {
        return (static_cast<uint64_t>(r.stop) - static_cast<uint64_t>(r.start) - 1) / static_cast<uint64_t>(r.step) + 1;
    }
    if (r.step < 0 && r.start > r.stop) {
        return (static_cast<uint64_t>(r.start) - static_cast<uint64_t>(r.stop) - 1) / (0 - static_cast<uint64_t>(r.step)) + 1;
    }
    return 0;
}

const Dict& view_source(HeapEntry* view, Heap& heap) {
    HeapId source;
    switch (view->kind()) {
        case HeapKind::DictKeysView: source = view->data<DictKeysView>().source; break;
        case HeapKind::DictItemsView: source = view->data<DictItemsView>().source; break;
        default: source = view->data<DictValuesView>().source; break;
    }
    const Dict* d = heap.get_entry(source).data_if<Dict>();
    if (!d) ORVIK_UNREACHABLE("dict view must always reference a dict");
    return *d;
}

}  // namespace

std::optional<uint64_t> builtin_len(const Value& v, Heap& heap, const Interns& interns) {
    switch (v.kind()) {
        case ValueKind::InternString: {
            const StringId id = v.string_id();
            if (id.index() <= kEmptyStringId.index()) return id == kEmptyStringId ? 0 : 1;
            return interns.string_entry(id).char_count();
        }
        case ValueKind::InlineString:
            return v.inline_is_ascii() ? v.inline_text().size() : utf8_char_count(v.inline_text());
        case ValueKind::InternBytes: return interns.get_bytes(v.bytes_id()).bytes.size();
        case ValueKind::Ref: break;
        default: return std::nullopt;
    }
    HeapEntry* e = v.entry();
    switch (e->kind()) {
        case HeapKind::Str: return heap_str_char_count(e->data<Str>());
        case HeapKind::Bytes: return e->data<Bytes>().bytes.size();
        case HeapKind::List: return e->data<List>().items.size();
        case HeapKind::Tuple: return e->data<Tuple>().size();
        case HeapKind::NamedTuple: return e->data<NamedTuple>().items.size();
        case HeapKind::Deque: return e->data<Deque>().len;
        case HeapKind::Dict: return e->data<Dict>().table.live_count();
        case HeapKind::Set: return e->data<Set>().table.live_count();
        case HeapKind::FrozenSet: return e->data<FrozenSet>().table.live_count();
        case HeapKind::DictKeysView:
        case HeapKind::DictItemsView:
        case HeapKind::DictValuesView: return view_source(e, heap).table.live_count();
        case HeapKind::Range: return range_len(e->data<Range>());
        case HeapKind::DecimalSignalDict: return 9;
        default: return std::nullopt;
    }
}

std::expected<Value, RunError> py_iter_builtin(const Value& v, VM& vm) {
    Heap& heap = vm.heap;
    switch (v.kind()) {
        case ValueKind::InternString:
        case ValueKind::InlineString: return heap.allocate_value(StringIterator{v, 0});
        case ValueKind::InternBytes: return heap.allocate_value(BytesIterator{v, 0});
        case ValueKind::Ref: break;
        default:
            return std::unexpected(type_error_not_iterable(type_name_text(v, heap, vm.interns)));
    }
    HeapEntry* e = v.entry();
    const HeapId id = v.heap_id();
    auto source_iterator = [&](auto iterator) {
        heap.inc_ref(id);
        return heap.allocate_value(std::move(iterator));
    };
    if (is_builtin_iterator_kind(e->kind())) return clone_value(v, heap);
    switch (e->kind()) {
        case HeapKind::Str: return heap.allocate_value(StringIterator{clone_value(v, heap), 0});
        case HeapKind::Bytes: return heap.allocate_value(BytesIterator{clone_value(v, heap), 0});
        case HeapKind::List: return source_iterator(ListIterator{id, 0});
        case HeapKind::Tuple:
        case HeapKind::NamedTuple: return source_iterator(TupleIterator{id, 0});
        case HeapKind::Deque: return source_iterator(DequeIterator{id, 0, e->data<Deque>().state});
        case HeapKind::Dict: return dict_iter(v, DictIterKind::Keys, heap);
        case HeapKind::DictKeysView:
        case HeapKind::DictItemsView:
        case HeapKind::DictValuesView: {
            const Dict& d = view_source(e, heap);
            (void)d;
            const HeapId source = e->kind() == HeapKind::DictKeysView    ? e->data<DictKeysView>().source
                                  : e->kind() == HeapKind::DictItemsView ? e->data<DictItemsView>().source
                                                                         : e->data<DictValuesView>().source;
            const Value dict = Value::ref(&heap.get_entry(source));
            const DictIterKind kind = e->kind() == HeapKind::DictKeysView    ? DictIterKind::Keys
                                      : e->kind() == HeapKind::DictItemsView ? DictIterKind::Items
                                                                             : DictIterKind::Values;
            return dict_iter(dict, kind, heap);
        }
        // The set iterator's step compares the live count at creation with the present one.
        case HeapKind::Set: return new_set_iterator(false, id, e->data<Set>().table.live_count(), heap);
        case HeapKind::FrozenSet: return new_set_iterator(true, id, e->data<FrozenSet>().table.live_count(), heap);
        case HeapKind::Range: {
            const Range& r = e->data<Range>();
            return heap.allocate_value(RangeIterator{r.start, r.step, range_len(r)});
        }
        case HeapKind::MapFilter:
        case HeapKind::Itertools: return clone_value(v, heap);
        case HeapKind::Csv: return csv_iter(vm, v);
        default: return std::unexpected(type_error_not_iterable(type_name_text(v, heap, vm.interns)));
    }
}

std::optional<std::expected<bool, RunError>> container_contains(VM& vm, Value container, Value item) {
    if (!container.is_ref()) return std::nullopt;
    Heap& heap = vm.heap;
    HeapView guard = heap.view(container);
    HeapEntry* e = guard.entry();
    switch (e->kind()) {
        case HeapKind::Dict: return dict_contains(e->data<Dict>(), item, vm);
        case HeapKind::DictKeysView: return dict_contains(view_source(e, heap), item, vm);
        case HeapKind::DictItemsView: {
            // A pair (key, value): the key looked up, the stored value compared with the second.
            if (!item.is_ref()) return false;
            HeapEntry* t = item.entry();
            std::span<const Value> pair;
            if (t->kind() == HeapKind::Tuple) pair = t->data<Tuple>().items();
            if (t->kind() == HeapKind::NamedTuple) pair = t->data<NamedTuple>().items;
            if (pair.size() != 2) return false;
            HeapView item_guard = heap.view(item);
            auto found = dict_get(view_source(e, heap), pair[0], vm);
            if (!found) return std::unexpected(std::move(found.error()));
            if (!*found) return false;
            HeapGuard<Value> stored(**found, heap);
            return py_eq_bool(vm, stored.get(), pair[1]);
        }
        case HeapKind::DictValuesView: return dict_values_contains(Value::ref(&heap.get_entry(e->data<DictValuesView>().source)), item, vm);
        case HeapKind::Set:
        case HeapKind::FrozenSet: {
            const SetStorage& table = e->kind() == HeapKind::Set ? e->data<Set>().table : e->data<FrozenSet>().table;
            if (is_bits_key(item))
                if (std::optional<bool> found = bits_contains(table, item)) return *found;
            std::expected<uint64_t, RunError> hash = py_hash_checked(item, vm, HashUse::SetElement);
            if (!hash) return std::unexpected(std::move(hash.error()));
            ProbeResult found = table_probe(table, item, *hash, vm);
            if (!found) return std::unexpected(std::move(found.error()));
            return found->has_value();
        }
        default: return std::nullopt;
    }
}

}  // namespace orvik
