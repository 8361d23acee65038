#include "orvik/containers/value_protocols.h"

#include <array>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/containers/equality.h"
#include "orvik/containers/hashing.h"
#include "orvik/containers/probe.h"
#include "orvik/exception_private.h"
#include "orvik/heap/container_iterators.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
#include "orvik/intern/storage.h"
#include "orvik/runtime_routines.h"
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

// Whether `item` equals an element of `items` (identity first), the items read again at every
// step.
template <class ItemsFn>
std::expected<bool, RunError> sequence_contains(ItemsFn items_of, const Value& item, VM& vm) {
    for (size_t i = 0;; ++i) {
        std::span<const Value> items = items_of();
        if (i >= items.size()) return false;
        if ((i & 63) == 63) {
            if (auto violation = vm.heap.tracker().check_time()) {
                return std::unexpected(resource_error_into_exception(*violation));
            }
        }
        if (is_identical(items[i], item)) return true;
        HeapGuard<Value> element(clone_value(items[i], vm.heap), vm.heap);
        std::expected<bool, RunError> equal = py_eq_bool(element.get(), item, vm);
        if (!equal || *equal) return equal;
    }
}

std::expected<std::optional<bool>, RunError> lift(std::expected<bool, RunError> r) {
    if (!r) return std::unexpected(std::move(r.error()));
    return *r;
}

}  // namespace

std::expected<bool, RunError> py_bool(const Value& v, Heap& heap, const Interns& interns) {
    switch (v.kind()) {
        case ValueKind::Int: return v.as_int() != 0;
        case ValueKind::Bool: return v.as_bool();
        case ValueKind::None:
        case ValueKind::Undefined: return false;
        case ValueKind::NotImplemented:
            return std::unexpected(RunError::exc(ExcType::TypeError, "NotImplemented should not be used in a boolean context"));
        case ValueKind::Float: return v.as_float() != 0.0;
        case ValueKind::InternString: return v.string_id() != kEmptyStringId;
        case ValueKind::InlineString: return true;
        case ValueKind::InternBytes: return !interns.get_bytes(v.bytes_id()).bytes.empty();
        case ValueKind::InternLongInt: return true;
        case ValueKind::Ref: break;
        default: return true;
    }
    HeapEntry* e = v.entry();
    switch (e->kind()) {
        case HeapKind::LongInt: return !e->data<LongInt>().value.is_zero();
        case HeapKind::Complex: return e->data<Complex>().real != 0.0 || e->data<Complex>().imag != 0.0;
        default: break;
    }
    if (std::optional<uint64_t> n = builtin_len(v, heap, interns)) return *n != 0;
    return true;
}

std::optional<uint64_t> builtin_len(const Value& v, Heap& heap, const Interns& interns) {
    switch (v.kind()) {
        case ValueKind::InternString: {
            const StringId id = v.string_id();
            if (id.index() <= kEmptyStringId.index()) return id == kEmptyStringId ? 0 : 1;
            return interns.string_entry(id).char_count();
        }
        case ValueKind::InlineString: return utf8_char_count(v.inline_text());
        case ValueKind::InternBytes: return interns.get_bytes(v.bytes_id()).bytes.size();
        case ValueKind::Ref: break;
        default: return std::nullopt;
    }
    HeapEntry* e = v.entry();
    switch (e->kind()) {
        case HeapKind::Str: return utf8_char_count(e->data<Str>().text);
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
    switch (e->kind()) {
        case HeapKind::Str: return heap.allocate_value(StringIterator{clone_value(v, heap), 0});
        case HeapKind::Bytes: return heap.allocate_value(BytesIterator{clone_value(v, heap), 0});
        case HeapKind::List: return source_iterator(ListIterator{id, 0});
        case HeapKind::Tuple:
        case HeapKind::NamedTuple: return source_iterator(TupleIterator{id, 0});
        case HeapKind::Deque: return source_iterator(DequeIterator{id, 0});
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
        case HeapKind::Set: return new_set_iterator(false, id, e->data<Set>().table.live_count(), heap);
        case HeapKind::FrozenSet: return new_set_iterator(true, id, e->data<FrozenSet>().table.live_count(), heap);
        case HeapKind::Range: {
            const Range& r = e->data<Range>();
            return heap.allocate_value(RangeIterator{r.start, r.step, range_len(r)});
        }
        case HeapKind::ListIterator:
        case HeapKind::DequeIterator:
        case HeapKind::TupleIterator:
        case HeapKind::StringIterator:
        case HeapKind::BytesIterator:
        case HeapKind::RangeIterator:
        case HeapKind::DictKeyIterator:
        case HeapKind::DictItemIterator:
        case HeapKind::DictValueIterator:
        case HeapKind::SetIterator:
        case HeapKind::CallableIterator:
        case HeapKind::MapFilter:
        case HeapKind::Itertools: return clone_value(v, heap);
        default: return std::unexpected(type_error_not_iterable(type_name_text(v, heap, vm.interns)));
    }
}

std::expected<std::optional<bool>, RunError> contains_builtin(const Value& container, const Value& item, VM& vm) {
    Heap& heap = vm.heap;
    if (std::optional<std::string_view> text = str_value_text(container, heap, vm.interns)) {
        std::optional<std::string_view> needle = str_value_text(item, heap, vm.interns);
        if (!needle) {
            return std::unexpected(RunError::exc(
                ExcType::TypeError,
                fmt::format("'in <string>' requires string as left operand, not {}", type_name_text(item, heap, vm.interns))));
        }
        return text->find(*needle) != std::string_view::npos;
    }
    if (!container.is_ref()) return std::nullopt;
    HeapView guard = heap.view(container);
    HeapEntry* e = guard.entry();
    switch (e->kind()) {
        case HeapKind::List: {
            List& list = e->data<List>();
            return lift(sequence_contains([&] { return std::span<const Value>(list.items); }, item, vm));
        }
        case HeapKind::Tuple: {
            Tuple& t = e->data<Tuple>();
            return lift(sequence_contains([&] { return std::span<const Value>(t.items()); }, item, vm));
        }
        case HeapKind::NamedTuple: {
            NamedTuple& t = e->data<NamedTuple>();
            return lift(sequence_contains([&] { return std::span<const Value>(t.items); }, item, vm));
        }
        case HeapKind::Dict: return lift(dict_contains(e->data<Dict>(), item, vm));
        case HeapKind::DictKeysView: return lift(dict_contains(view_source(e, heap), item, vm));
        case HeapKind::Set:
        case HeapKind::FrozenSet: {
            const SetStorage& table = e->kind() == HeapKind::Set ? e->data<Set>().table : e->data<FrozenSet>().table;
            std::expected<uint64_t, RunError> hash = py_hash_checked(item, vm, HashUse::SetElement);
            if (!hash) return std::unexpected(std::move(hash.error()));
            ProbeResult found = table_probe(table, item, *hash, vm);
            if (!found) return std::unexpected(std::move(found.error()));
            return found->has_value();
        }
        case HeapKind::Range: {
            const Range& r = e->data<Range>();
            int64_t n;
            if (item.is_int()) {
                n = item.as_int();
            } else if (item.is(ValueKind::Bool)) {
                n = item.as_bool() ? 1 : 0;
            } else {
                return std::nullopt;
            }
            const bool inside = r.step > 0 ? (n >= r.start && n < r.stop) : (n <= r.start && n > r.stop);
            if (!inside) return false;
            const __int128 offset = static_cast<__int128>(n) - r.start;
            return offset % r.step == 0;
        }
        case HeapKind::Bytes: {
            std::optional<std::string_view> needle;
            if (item.is(ValueKind::InternBytes)) needle = vm.interns.get_bytes(item.bytes_id()).bytes;
            if (item.is_ref() && item.entry()->kind() == HeapKind::Bytes) needle = item.entry()->data<Bytes>().bytes;
            const std::string& hay = e->data<Bytes>().bytes;
            if (needle) return hay.find(*needle) != std::string::npos;
            if (item.is_int() && item.as_int() >= 0 && item.as_int() < 256) {
                return hay.find(static_cast<char>(item.as_int())) != std::string::npos;
            }
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

}  // namespace orvik
