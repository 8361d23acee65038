#include "orvik/modules/csv/csv_objects.h"
#include "orvik/modules/decimal/decimal_py.h"
#include "orvik/types/library.h"
#include "orvik/containers/iteration.h"

#include "orvik/containers/deque_ops.h"
#include "orvik/args/value_vectors.h"
#include "orvik/builtins/iteration.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/deque_ops.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/containers/list_ops.h"
#include "orvik/containers/value_protocols.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/itertools/itertools.h"
#include "orvik/runtime/resource.h"
#include "orvik/types/class.h"
#include "orvik/types/iterator_kinds.h"
#include "orvik/types/iterators.h"
#include "orvik/types/list.h"
#include "orvik/types/set.h"
#include "orvik/types/str.h"
#include "orvik/types/str_value.h"
#include "orvik/types/tuple.h"
#include "orvik/modules/io/file_objects.h"
#include "orvik/modules/io/dir_scan.h"
#include "orvik/objects/kind_table.h"
#include "orvik/objects/traits.h"
#include "orvik/value/value_view.h"

namespace orvik {

namespace {

std::optional<HeapId> instance_class(const Value& v) {
    if (!v.is_ref() || v.entry()->kind() != HeapKind::Instance) return std::nullopt;
    return v.entry()->data<Instance>().class_id;
}

std::optional<std::span<const Value>> sequence_items(const Value& v) {
    if (!v.is_ref()) return std::nullopt;
    HeapEntry* e = v.entry();
    if (e->kind() == HeapKind::List) return std::span<const Value>(e->data<List>().items);
    if (e->kind() == HeapKind::Tuple) return e->data<Tuple>().items();
    return std::nullopt;
}

// The set or frozenset storage a set iterator walks.
const SetStorage& iterated_set(const SetIterator& it, Heap& heap) {
    HeapEntry& e = heap.get_entry(it.set);
    if (it.frozen) return e.data<FrozenSet>().table;
    return e.data<Set>().table;
}

}  // namespace

bool is_iterable(VM& vm, const Value& v) {
    if (auto cls = instance_class(v)) {
        std::optional<Value> attr = class_attr(vm, *cls, "__iter__");
        if (!attr) return false;
        const bool callable = !attr->is_none();
        vm.release(*attr);
        return callable;
    }
    switch (v.kind()) {
        case ValueKind::InternString:
        case ValueKind::InlineString:
        case ValueKind::InternBytes: return true;
        case ValueKind::Ref: break;
        default: return false;
    }
    if (is_builtin_iterator_kind(v.entry()->kind())) return true;
    switch (v.entry()->kind()) {
        case HeapKind::Str:
        case HeapKind::Bytes:
        case HeapKind::List:
        case HeapKind::Tuple:
        case HeapKind::NamedTuple:
        case HeapKind::Deque:
        case HeapKind::Dict:
        case HeapKind::DictKeysView:
        case HeapKind::DictItemsView:
        case HeapKind::DictValuesView:
        case HeapKind::Set:
        case HeapKind::FrozenSet:
        case HeapKind::Range:
        case HeapKind::MapFilter:
        case HeapKind::OpenFile:
        case HeapKind::DecimalSignalDict:
        case HeapKind::Itertools: return true;
        case HeapKind::DirScan: return dir_scan_iterable(v);
        case HeapKind::Csv: {
            const uint8_t k = v.entry()->data<Csv>().sub_kind;
            return k == kCsvReader || k == kCsvDictReader;
        }
        default: return false;
    }
}

namespace {

using IterResult = std::expected<Value, RunError>;
using NextResult = std::expected<std::optional<Value>, RunError>;

// The arms of iteration: the default body, and the kinds that make an iterator (an iterator is
// its own).
template <ValueViewKind K>
struct IterArm : DefaultArm {
    static IterResult run(VM& vm, const Value& v) { return std::unexpected(default_iter_error(v, vm.heap, vm.interns)); }
};

#define ORVIK_ITER_ARM(K) ORVIK_KIND_ARM(IterArm, K, IterResult, (VM & vm, const Value& v))

ORVIK_ITER_ARM(Str) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(Bytes) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(List) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(Deque) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(Tuple) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(NamedTuple) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(Dict) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(DictKeysView) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(DictItemsView) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(DictValuesView) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(Set) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(FrozenSet) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(Range) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(ListIterator) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(DequeIterator) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(TupleIterator) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(StringIterator) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(BytesIterator) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(RangeIterator) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(DictKeyIterator) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(DictItemIterator) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(DictValueIterator) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(SetIterator) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(CallableIterator) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(MapFilter) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(Itertools) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(Csv) { return py_iter_builtin(v, vm); }
ORVIK_ITER_ARM(Instance) {
    const std::optional<HeapId> cls = instance_class(v);
    // A class that sets __iter__ to None is not iterable.
    std::optional<Value> method = class_attr(vm, *cls, "__iter__");
    const bool usable = method && !method->is_none();
    if (method) vm.release(*method);
    if (!usable) return std::unexpected(type_error_not_iterable(value_type_name(vm, v)));
    DunderResult r = call_instance_dunder(vm, v, "__iter__", ArgValues{});
    if (!r) return std::unexpected(std::move(r.error()));
    if (!*r) return std::unexpected(type_error_not_iterable(value_type_name(vm, v)));
    // What __iter__ returned must itself be an iterator, as iter() checks it.
    const Value it = **r;
    bool is_iterator = value_is_iterator(it, vm.heap, vm.interns);
    if (auto it_cls = instance_class(it)) {
        std::optional<Value> next = class_attr(vm, *it_cls, "__next__");
        is_iterator = next.has_value();
        if (next) vm.release(*next);
    }
    if (is_iterator) return it;
    RunError error = RunError::exc(ExcType::TypeError,
                                   "iter() returned non-iterator of type '" + value_type_name(vm, it) + "'");
    vm.release(it);
    return std::unexpected(std::move(error));
}
// A file is its own iterator.
ORVIK_ITER_ARM(OpenFile) {
    if (open_file_of(v)->closed) return std::unexpected(RunError::exc(ExcType::ValueError, "I/O operation on closed file."));
    return clone_value(v, vm.heap);
}
// Scandir iterators and walks are their own iterators; an entry is not iterable.
ORVIK_ITER_ARM(DirScan) {
    if (!dir_scan_iterable(v)) return std::unexpected(type_error_not_iterable(value_type_name(vm, v)));
    return clone_value(v, vm.heap);
}
// A flags or traps view iterates over its nine signal classes.
ORVIK_ITER_ARM(DecimalSignalDict) {
    HeapGuard<Value> keys(signal_dict_keys(vm, v), vm.heap);
    return py_iter_builtin(keys.get(), vm);
}
#undef ORVIK_ITER_ARM

static_assert(kArmsAgree<IterArm, kind_op::Iter>);

// The arms of advancing an iterator: the default body, and the iterators' steps.
template <ValueViewKind K>
struct NextArm : DefaultArm {
    static NextResult run(VM& vm, const Value& iterator) {
        return std::unexpected(default_next_error(iterator, vm.heap, vm.interns));
    }
};

#define ORVIK_NEXT_ARM(K) ORVIK_KIND_ARM(NextArm, K, NextResult, ([[maybe_unused]] VM & vm, const Value& iterator))

ORVIK_NEXT_ARM(Instance) {
    DunderResult r = call_instance_dunder(vm, iterator, "__next__", ArgValues{});
    if (!r) {
        if (r.error().is_catchable() && r.error().exc_type() == ExcType::StopIteration) return std::nullopt;
        return std::unexpected(std::move(r.error()));
    }
    if (!*r) return std::unexpected(type_error_not_iterator(value_type_name(vm, iterator)));
    return **r;
}
ORVIK_NEXT_ARM(ListIterator) {
    HeapEntry* e = iterator.entry();
    Heap& heap = vm.heap;
    ListIterator& it = e->data<ListIterator>();
    const List& list = heap.get_entry(it.source).data<List>();
    if (it.position >= list.items.size()) return std::nullopt;
    return share(list.items[it.position++]);
}
ORVIK_NEXT_ARM(TupleIterator) {
    HeapEntry* e = iterator.entry();
    Heap& heap = vm.heap;
    TupleIterator& it = e->data<TupleIterator>();
    HeapEntry& source = heap.get_entry(it.source);
    const std::span<const Value> items = source.kind() == HeapKind::NamedTuple
                                             ? std::span<const Value>(source.data<NamedTuple>().items)
                                             : source.data<Tuple>().items();
    if (it.position >= items.size()) return std::nullopt;
    return share(items[it.position++]);
}
ORVIK_NEXT_ARM(RangeIterator) {
    HeapEntry* e = iterator.entry();
    RangeIterator& it = e->data<RangeIterator>();
    if (it.remaining == 0) return std::nullopt;
    --it.remaining;
    const int64_t value = it.next;
    it.next = static_cast<int64_t>(static_cast<uint64_t>(it.next) + static_cast<uint64_t>(it.step));
    return Value::integer(value);
}
ORVIK_NEXT_ARM(StringIterator) {
    HeapEntry* e = iterator.entry();
    Heap& heap = vm.heap;
    StringIterator& it = e->data<StringIterator>();
    const std::string_view text = *str_value_text(it.string, heap, vm.interns);
    if (it.position >= text.size()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[it.position]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string_view one = text.substr(it.position, length);
    it.position += length;
    return str_value_from_slice(one, heap);
}
ORVIK_NEXT_ARM(BytesIterator) {
    HeapEntry* e = iterator.entry();
    BytesIterator& it = e->data<BytesIterator>();
    std::string_view bytes;
    if (it.source.is(ValueKind::InternBytes)) {
        bytes = vm.bytes_text(it.source.bytes_id());
    } else if (it.source.is_ref() && it.source.entry()->kind() == HeapKind::Bytes) {
        bytes = it.source.entry()->data<Bytes>().bytes;
    } else {
        ORVIK_UNREACHABLE("bytes iterator must retain bytes");
    }
    if (it.position >= bytes.size()) return std::nullopt;
    return Value::integer(static_cast<unsigned char>(bytes[it.position++]));
}
ORVIK_NEXT_ARM(SetIterator) {
    HeapEntry* e = iterator.entry();
    Heap& heap = vm.heap;
    // The walk of the set's table: a change of its live count fails this and every later
    // step; a live entry found after as many elements as the set had is the end.
    SetIterator& it = e->data<SetIterator>();
    const SetStorage& table = iterated_set(it, heap);
    TableCursor cursor{it.position, it.size, it.bound, 0, (it.step_state & 1) != 0, (it.step_state & 2) != 0};
    const CursorStep step = cursor.next(table);
    it.position = cursor.position;
    it.bound = cursor.remaining;
    it.step_state = static_cast<uint16_t>((cursor.done ? 1 : 0) | (cursor.failed ? 2 : 0));
    switch (step) {
        case CursorStep::End:
        case CursorStep::KeysChanged: return std::nullopt;
        case CursorStep::SizeChanged:
            return std::unexpected(RunError::exc(ExcType::RuntimeError, "Set changed size during iteration"));
        case CursorStep::Entry: break;
    }
    return share(table.entries[cursor.last].value);
}
ORVIK_NEXT_ARM(DequeIterator) { return deque_iterator_next(vm, iterator); }
ORVIK_NEXT_ARM(DictKeyIterator) { return dict_iter_next(iterator, vm); }
ORVIK_NEXT_ARM(DictItemIterator) { return dict_iter_next(iterator, vm); }
ORVIK_NEXT_ARM(DictValueIterator) { return dict_iter_next(iterator, vm); }
ORVIK_NEXT_ARM(CallableIterator) { return *builtin_iterator_step(vm, iterator); }
ORVIK_NEXT_ARM(MapFilter) { return *builtin_iterator_step(vm, iterator); }
ORVIK_NEXT_ARM(OpenFile) { return file_next_line(vm, iterator); }
ORVIK_NEXT_ARM(Itertools) { return itertools_next(vm, iterator); }
ORVIK_NEXT_ARM(DirScan) { return dir_scan_next(vm, iterator); }
ORVIK_NEXT_ARM(Csv) { return csv_next(vm, iterator); }
#undef ORVIK_NEXT_ARM

static_assert(kArmsAgree<NextArm, kind_op::Next>);

}  // namespace

std::expected<Value, RunError> py_iter(VM& vm, const Value& v) {
    return dispatch_view_kind(view_kind_of(v), [&]<ValueViewKind K>() { return IterArm<K>::run(vm, v); });
}

std::expected<std::optional<Value>, RunError> py_iter_next(VM& vm, const Value& iterator) {
    return dispatch_view_kind(view_kind_of(iterator), [&]<ValueViewKind K>() { return NextArm<K>::run(vm, iterator); });
}

std::expected<std::vector<Value>, RunError> collect_iterable(VM& vm, const Value& iterable, size_t limit) {
    Heap& heap = vm.heap;
    if (auto seq = sequence_items(iterable)) {
        std::expected<std::vector<Value>, ResourceError> copy =
            copy_values_checked(seq->first(std::min(seq->size(), limit)), heap);
        if (!copy) return std::unexpected(resource_error_into_exception(copy.error()));
        return std::move(*copy);
    }
    // Natively stepped (the run's limits checked every 64 steps), the buffer sized from the
    // iterator's estimate: at most 65,536 slots, their memory asked first above 6,250.
    std::expected<Drain, RunError> drain = Drain::of(vm, iterable);
    if (!drain) return std::unexpected(std::move(drain.error()));
    HeapGuard<std::vector<Value>> held(std::vector<Value>{}, heap);
    const uint64_t hint = std::min<uint64_t>({drain->length_hint(), 65536, limit});
    if (hint > 6250)
        if (auto e = heap.tracker().check_memory(hint * sizeof(Value))) return std::unexpected(resource_error_into_exception(*e));
    held->reserve(hint);
    while (held->size() < limit) {
        auto step = drain->next();
        if (!step) return std::unexpected(std::move(step.error()));
        if (!*step) break;
        if (auto grown = check_value_vec_growth(heap, held->size(), held->capacity(), **step); !grown) {
            return std::unexpected(std::move(grown.error()));
        }
        held->push_back(**step);
    }
    return held.take();
}

}  // namespace orvik
