// The copy module: shallow and deep copies of every heap kind, the memo and its keep-alive list,
// the `__copy__` and `__deepcopy__` hooks of class instances.
#include "orvik/modules/copy/copy.h"

#include <fmt/format.h>

#include "orvik/args/bind_native.h"
#include "orvik/builtins/builtins.h"
#include "orvik/bytecode/vm/data_depth.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/containers/deque_ops.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/containers/list_ops.h"
#include "orvik/containers/set_ops.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/functools/partial.h"
#include "orvik/modules/module_functions.h"
#include "orvik/runtime/loop_limits.h"
#include "orvik/types/class.h"
#include "orvik/types/deque.h"
#include "orvik/types/dict.h"
#include "orvik/types/function.h"
#include "orvik/types/list.h"
#include "orvik/types/numbers.h"
#include "orvik/types/set.h"
#include "orvik/types/table_copy.h"
#include "orvik/types/tuple.h"

namespace orvik {

CopyStrategy copy_strategy(HeapKind kind) {
    switch (kind) {
        case HeapKind::Tuple:
        case HeapKind::FrozenSet:
            return CopyStrategy::ImmutableContainer;
        case HeapKind::List:
        case HeapKind::Deque:
        case HeapKind::NamedTuple:
        case HeapKind::Dict:
        case HeapKind::Set:
        case HeapKind::Instance:
        case HeapKind::BoundMethod:
        case HeapKind::Partial:
        case HeapKind::Random:
        case HeapKind::DecimalContext:
            return CopyStrategy::Rebuild;
        case HeapKind::DictKeysView:
        case HeapKind::DictItemsView:
        case HeapKind::DictValuesView:
        case HeapKind::Cell:
        case HeapKind::HostClass:
        case HeapKind::DataclassField:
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
        case HeapKind::Module:
        case HeapKind::Coroutine:
        case HeapKind::GatherFuture:
        case HeapKind::ExternalFuture:
        case HeapKind::Task:
        case HeapKind::WaitFuture:
        case HeapKind::OpenFile:
        case HeapKind::ExtFunction:
        case HeapKind::Itertools:
        case HeapKind::DataclassParams:
        case HeapKind::HashObject:
        case HeapKind::DirScan:
        case HeapKind::Csv:
        case HeapKind::DecimalSignalDict:
        case HeapKind::DecimalContextManager:
            return CopyStrategy::Refuse;
        default:
            return CopyStrategy::Atomic;
    }
}

namespace {

using Result = std::expected<Value, RunError>;

RunError refusal(VM& vm, Value value) {
    return RunError::exc(ExcType::TypeError, fmt::format("cannot pickle '{}' object", value_type_name(vm, value)));
}

Value new_ref(Value v, Heap& heap) { return clone_value(v, heap); }

// New references to the live items of a deque, front to back.
std::vector<Value> deque_items(const Deque& d, Heap& heap) {
    std::vector<Value> out;
    out.reserve(d.len);
    const uint64_t cap = d.buffer.size();
    for (uint64_t i = 0; i < d.len; ++i) out.push_back(clone_value(d.buffer[(d.head + i) % cap], heap));
    return out;
}

Value allocate_deque(std::vector<Value> items, std::optional<uint64_t> maxlen, Heap& heap) {
    Deque d;
    d.len = items.size();
    for (const Value& v : items) d.contains_refs |= v.is_ref();
    d.buffer = std::move(items);
    d.maxlen = maxlen;
    return heap.allocate_value(std::move(d));
}

// New references to the live (key, value) pairs of an instance's attributes, in order.
std::expected<std::vector<ValuePair>, RunError> attribute_pairs(VM& vm, const AttrTable& attrs) {
    if (auto e = memory_room_error(vm, attrs.live_count(), 32)) return std::unexpected(std::move(*e));
    std::vector<ValuePair> out;
    out.reserve(attrs.live_count());
    for (const DictEntry& e : attrs.entries()) {
        if (e.removed()) continue;
        out.emplace_back(clone_value(e.key, vm.heap), clone_value(e.value, vm.heap));
    }
    return out;
}

// Stores the pairs (consumed) into `target` in order, with a time check before every 64th.
std::expected<void, RunError> insert_copied_pairs(VM& vm, Dict& target, std::vector<ValuePair>&& pairs) {
    HeapGuard<std::vector<ValuePair>> held(std::move(pairs), vm.heap);
    std::vector<ValuePair>& items = held.get();
    for (size_t i = 0; i < items.size(); ++i) {
        if ((i & 63) == 63)
            if (auto e = time_limit_error(vm)) return std::unexpected(std::move(*e));
        Value key = std::exchange(items[i].first, Value::none());
        Value value = std::exchange(items[i].second, Value::none());
        auto stored = dict_set_item(target, key, value, vm);
        if (!stored) return std::unexpected(std::move(stored.error()));
        if (*stored) vm.heap.release(**stored);
    }
    return {};
}

// Releases the entries of a table that was never attached to an object.
void release_table(DictStorage&& table, Heap& heap) {
    for (const DictEntry& e : table.take_entries()) {
        if (e.removed()) continue;
        heap.release(e.key);
        heap.release(e.value);
    }
}

Value new_instance_of(VM& vm, HeapId class_id) {
    vm.heap.inc_ref(class_id);
    Instance inst;
    inst.class_id = class_id;
    return vm.heap.allocate_value(std::move(inst));
}

Result shallow_instance(VM& vm, Value value) {
    auto hooked = call_instance_copy_dunder(vm, value, "__copy__");
    if (!hooked) return std::unexpected(std::move(hooked.error()));
    if (*hooked) return **hooked;
    const Instance& source = value.entry()->data<Instance>();
    auto pairs = attribute_pairs(vm, source.attrs);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    Dict attrs;
    if (auto r = insert_copied_pairs(vm, attrs, std::move(*pairs)); !r) {
        release_table(std::move(attrs.table), vm.heap);
        return std::unexpected(std::move(r.error()));
    }
    Value result = new_instance_of(vm, value.entry()->data<Instance>().class_id);
    result.entry()->data<Instance>().attrs = std::move(attrs.table);
    return result;
}

Result shallow_rebuild(VM& vm, Value value) {
    Heap& heap = vm.heap;
    HeapEntry* e = value.entry();
    switch (e->kind()) {
        case HeapKind::List: {
            const List& list = e->data<List>();
            if (auto err = memory_room_error(vm, list.items.size())) return std::unexpected(std::move(*err));
            std::vector<Value> items;
            items.reserve(list.items.size());
            clone_values_into_vec(list.items, items, heap);
            return allocate_list(std::move(items), heap);
        }
        case HeapKind::Deque: {
            const Deque& d = e->data<Deque>();
            if (auto err = memory_room_error(vm, d.len)) return std::unexpected(std::move(*err));
            return allocate_deque(deque_items(d, heap), d.maxlen, heap);
        }
        case HeapKind::NamedTuple: {
            const NamedTuple& t = e->data<NamedTuple>();
            if (auto err = memory_room_error(vm, t.items.size())) return std::unexpected(std::move(*err));
            std::vector<Value> items;
            items.reserve(t.items.size());
            clone_values_into_vec(t.items, items, heap);
            if (t.class_id) heap.inc_ref(*t.class_id);
            return heap.allocate_value(NamedTuple::make(t.name, t.field_names, std::move(items), t.class_id));
        }
        case HeapKind::Dict:
            return dict_copy(value, vm);
        case HeapKind::Set: {
            auto table = set_storage_clone(e->data<Set>().table, vm);
            if (!table) return std::unexpected(std::move(table.error()));
            return heap.allocate_value(Set{std::move(*table)});
        }
        case HeapKind::Instance:
            return shallow_instance(vm, value);
        case HeapKind::BoundMethod: {
            const BoundMethod& m = e->data<BoundMethod>();
            return heap.allocate_value(BoundMethod{new_ref(m.instance, heap), new_ref(m.func, heap)});
        }
        case HeapKind::Partial:
            return partial_shallow_copy(vm, value);
        case HeapKind::Random:
            return heap.allocate_value(Random(e->data<Random>()));
        case HeapKind::DecimalContext:
            return heap.allocate_value(DecimalContext(e->data<DecimalContext>()));
        default:
            ORVIK_UNREACHABLE("a kind rebuilt by copy");
    }
}

// id(value) as the memo's key.
Result memo_key(VM& vm, Value value) { return builtin_id(vm, value); }

Dict& memo_dict(DeepCopyState& state) { return state.memo.entry()->data<Dict>(); }

// The copy the memo already holds for value, if any.
std::expected<std::optional<Value>, RunError> memo_find(VM& vm, Value value, DeepCopyState& state) {
    auto key = memo_key(vm, value);
    if (!key) return std::unexpected(std::move(key.error()));
    HeapGuard<Value> k(*key, vm.heap);
    HeapView guard = vm.heap.view(state.memo);
    return dict_get(memo_dict(state), k.get(), vm);
}

// Records value -> copy in the memo unless the key is there already.
std::expected<void, RunError> memo_record(VM& vm, DeepCopyState& state, Value value, Value copy) {
    auto key = memo_key(vm, value);
    if (!key) return std::unexpected(std::move(key.error()));
    HeapGuard<Value> k(*key, vm.heap);
    HeapView guard = vm.heap.view(state.memo);
    auto present = dict_contains(memo_dict(state), k.get(), vm);
    if (!present) return std::unexpected(std::move(present.error()));
    if (*present) return {};
    auto stored = dict_set_item(memo_dict(state), k.take(), clone_value(copy, vm.heap), vm);
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (*stored) vm.heap.release(**stored);
    return {};
}

// Appends `value` to the keep-alive list the memo holds under its own id (made on first use).
std::expected<void, RunError> keep_alive(VM& vm, DeepCopyState& state, Value value) {
    if (auto e = memory_room_error(vm, 1)) return std::unexpected(std::move(*e));
    auto key = memo_key(vm, state.memo);
    if (!key) return std::unexpected(std::move(key.error()));
    HeapGuard<Value> k(*key, vm.heap);
    HeapView guard = vm.heap.view(state.memo);
    auto found = dict_get(memo_dict(state), k.get(), vm);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found) {
        HeapGuard<Value> list(**found, vm.heap);
        if (list->is_ref() && list->entry()->kind() == HeapKind::List)
            return list_append(list->entry()->data<List>(), clone_value(value, vm.heap), vm.heap);
    }
    Value fresh = allocate_list({clone_value(value, vm.heap)}, vm.heap);
    auto stored = dict_set_item(memo_dict(state), k.take(), fresh, vm);
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (*stored) vm.heap.release(**stored);
    return {};
}

// The copies of `items` (borrowed) in order, with a time check before every 64th.
std::expected<std::vector<Value>, RunError> deep_copy_items(VM& vm, std::span<const Value> items,
                                                             DeepCopyState& state) {
    if (auto e = memory_room_error(vm, items.size())) return std::unexpected(std::move(*e));
    HeapGuard<std::vector<Value>> source(std::vector<Value>(), vm.heap);
    source->reserve(items.size());
    clone_values_into_vec(items, source.get(), vm.heap);
    HeapGuard<std::vector<Value>> out(std::vector<Value>(), vm.heap);
    out->reserve(items.size());
    for (size_t i = 0; i < source->size(); ++i) {
        if ((i & 63) == 63)
            if (auto e = time_limit_error(vm)) return std::unexpected(std::move(*e));
        auto copy = deep_copy(vm, source.get()[i], state);
        if (!copy) return std::unexpected(std::move(copy.error()));
        out->push_back(*copy);
    }
    return out.take();
}

// The copies of the pairs (consumed), key first, then value.
std::expected<std::vector<ValuePair>, RunError> deep_copy_pairs(VM& vm, std::vector<ValuePair>&& pairs,
                                                                 DeepCopyState& state) {
    HeapGuard<std::vector<ValuePair>> source(std::move(pairs), vm.heap);
    HeapGuard<std::vector<ValuePair>> out(std::vector<ValuePair>(), vm.heap);
    out->reserve(source->size());
    for (size_t i = 0; i < source->size(); ++i) {
        if ((i & 63) == 63)
            if (auto e = time_limit_error(vm)) return std::unexpected(std::move(*e));
        auto key = deep_copy(vm, source.get()[i].first, state);
        if (!key) return std::unexpected(std::move(key.error()));
        HeapGuard<Value> k(*key, vm.heap);
        auto value = deep_copy(vm, source.get()[i].second, state);
        if (!value) return std::unexpected(std::move(value.error()));
        out->emplace_back(k.take(), *value);
    }
    return out.take();
}

// The new, still empty object goes into the memo before any element is copied.
std::expected<void, RunError> memo_first(VM& vm, DeepCopyState& state, Value value, Value copy) {
    return memo_record(vm, state, value, copy);
}

Result deep_list(VM& vm, Value value, DeepCopyState& state) {
    HeapGuard<Value> result(allocate_list({}, vm.heap), vm.heap);
    if (auto r = memo_first(vm, state, value, result.get()); !r) return std::unexpected(std::move(r.error()));
    auto items = deep_copy_items(vm, value.entry()->data<List>().items, state);
    if (!items) return std::unexpected(std::move(items.error()));
    result->entry()->data<List>().extend_values(std::move(*items));
    return result.take();
}

// The new deque (same maxlen) is in the memo before any element is copied; the elements are
// copied front to back and appended, the source's state checked before each.
Result deep_deque(VM& vm, Value value, DeepCopyState& state) {
    HeapGuard<Value> result(allocate_deque({}, value.entry()->data<Deque>().maxlen, vm.heap), vm.heap);
    if (auto r = memo_first(vm, state, value, result.get()); !r) return std::unexpected(std::move(r.error()));
    if (auto e = memory_room_error(vm, value.entry()->data<Deque>().len)) return std::unexpected(std::move(*e));
    const uint64_t start_state = value.entry()->data<Deque>().state;
    for (uint64_t i = 0;; ++i) {
        if ((i & 63) == 63)
            if (auto e = time_limit_error(vm)) return std::unexpected(std::move(*e));
        const Deque& source = value.entry()->data<Deque>();
        if (source.state != start_state)
            return std::unexpected(RunError::exc(ExcType::RuntimeError, "deque mutated during iteration"));
        if (i >= source.len) break;
        HeapGuard<Value> item(clone_value(source.at(i), vm.heap), vm.heap);
        auto copy = deep_copy(vm, item.get(), state);
        if (!copy) return std::unexpected(std::move(copy.error()));
        if (auto pushed = deque_append(vm, result.get(), *copy); !pushed) return std::unexpected(std::move(pushed.error()));
    }
    return result.take();
}

Result deep_tuple(VM& vm, Value value, DeepCopyState& state) {
    const std::span<const Value> source = value.entry()->data<Tuple>().items();
    auto items = deep_copy_items(vm, source, state);
    if (!items) return std::unexpected(std::move(items.error()));
    HeapGuard<std::vector<Value>> copies(std::move(*items), vm.heap);
    {
        auto found = memo_find(vm, value, state);
        if (!found) return std::unexpected(std::move(found.error()));
        if (*found) return **found;
    }
    const std::span<const Value> now = value.entry()->data<Tuple>().items();
    bool same = now.size() == copies->size();
    for (size_t i = 0; same && i < now.size(); ++i) same = same_bits(now[i], copies.get()[i]);
    if (same) return clone_value(value, vm.heap);
    const std::vector<Value> owned = copies.take();
    return allocate_tuple(owned, vm.heap);
}

Result deep_named_tuple(VM& vm, Value value, DeepCopyState& state) {
    auto items = deep_copy_items(vm, value.entry()->data<NamedTuple>().items, state);
    if (!items) return std::unexpected(std::move(items.error()));
    const NamedTuple& t = value.entry()->data<NamedTuple>();
    if (t.class_id) vm.heap.inc_ref(*t.class_id);
    return vm.heap.allocate_value(NamedTuple::make(t.name, t.field_names, std::move(*items), t.class_id));
}

Result deep_dict(VM& vm, Value value, DeepCopyState& state) {
    Dict fresh;
    if (const DictFlavour* flavour = value.entry()->data<Dict>().flavour.get()) {
        auto marker = std::make_unique<DictFlavour>();
        marker->kind = flavour->kind;
        if (flavour->kind == DictFlavour::Kind::DefaultFactory && !flavour->default_factory.is_none()) {
            auto factory = deep_copy(vm, flavour->default_factory, state);
            if (!factory) return std::unexpected(std::move(factory.error()));
            if (!factory->is_none() && !value_is_callable(vm, *factory)) {
                vm.heap.release(*factory);
                return std::unexpected(RunError::exc(ExcType::TypeError, "first argument must be callable or None"));
            }
            marker->default_factory = *factory;
        }
        dict_set_flavour(fresh, std::move(marker));
    }
    HeapGuard<Value> result(vm.heap.allocate_value(std::move(fresh)), vm.heap);
    if (auto r = memo_first(vm, state, value, result.get()); !r) return std::unexpected(std::move(r.error()));
    auto pairs = dict_clone_pairs(value.entry()->data<Dict>(), vm.heap);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    auto copies = deep_copy_pairs(vm, std::move(*pairs), state);
    if (!copies) return std::unexpected(std::move(copies.error()));
    HeapView target = vm.heap.view(result.get());
    if (auto r = insert_copied_pairs(vm, target.data<Dict>(), std::move(*copies)); !r)
        return std::unexpected(std::move(r.error()));
    return result.take();
}

// New references to the live elements of a set's storage, in order.
std::vector<Value> set_elements(const SetStorage& table, Heap& heap) {
    std::vector<Value> out;
    out.reserve(table.live_count());
    for (const SetEntry& e : table.entries)
        if (!e.removed()) out.push_back(clone_value(e.value, heap));
    return out;
}

std::expected<SetStorage, RunError> storage_of_copies(VM& vm, std::vector<Value>&& copies) {
    HeapGuard<std::vector<Value>> held(std::move(copies), vm.heap);
    SetStorage table;
    for (Value& v : held.get()) {
        auto added = set_add_value(table, std::exchange(v, Value::none()), vm);
        if (!added) {
            release_set_storage(std::move(table), vm.heap);
            return std::unexpected(std::move(added.error()));
        }
    }
    return table;
}

Result deep_set(VM& vm, Value value, DeepCopyState& state, bool frozen) {
    const SetStorage& source = frozen ? value.entry()->data<FrozenSet>().table : value.entry()->data<Set>().table;
    if (auto e = memory_room_error(vm, source.live_count(), 48)) return std::unexpected(std::move(*e));
    HeapGuard<std::vector<Value>> elements(set_elements(source, vm.heap), vm.heap);
    std::optional<HeapGuard<Value>> result;
    if (!frozen) {
        result.emplace(vm.heap.allocate_value(Set{}), vm.heap);
        if (auto r = memo_first(vm, state, value, result->get()); !r) return std::unexpected(std::move(r.error()));
    }
    auto copies = deep_copy_items(vm, elements.get(), state);
    if (!copies) return std::unexpected(std::move(copies.error()));
    auto table = storage_of_copies(vm, std::move(*copies));
    if (!table) return std::unexpected(std::move(table.error()));
    if (frozen) {
        FrozenSet f;
        f.table = std::move(*table);
        return vm.heap.allocate_value(std::move(f));
    }
    result->get().entry()->data<Set>().table = std::move(*table);
    return result->take();
}

// An instance without `__deepcopy__`: a new instance of its class (no `__init__` runs), in the
// memo before anything is copied, whose attributes are deep copies of the source's. The source's
// attributes are read again at every step, since the copies run user code that may change them.
Result deep_instance(VM& vm, Value value, DeepCopyState& state) {
    auto hooked = call_instance_copy_dunder(vm, value, "__deepcopy__", clone_value(state.memo, vm.heap));
    if (!hooked) return std::unexpected(std::move(hooked.error()));
    if (*hooked) return **hooked;
    HeapGuard<Value> result(new_instance_of(vm, value.entry()->data<Instance>().class_id), vm.heap);
    if (auto r = memo_first(vm, state, value, result.get()); !r) return std::unexpected(std::move(r.error()));
    const size_t size = value.entry()->data<Instance>().attrs.live_count();
    if (auto e = memory_room_error(vm, size, 32)) return std::unexpected(std::move(*e));
    size_t position = 0;
    for (size_t n = 0;; ++n) {
        const AttrTable& attrs = value.entry()->data<Instance>().attrs;
        if (attrs.live_count() != size)
            return std::unexpected(RunError::exc(ExcType::RuntimeError, "dictionary changed size during iteration"));
        const std::span<const DictEntry> entries = attrs.entries();
        while (position < entries.size() && entries[position].removed()) ++position;
        if (position >= entries.size()) break;
        if ((n & 63) == 63)
            if (auto e = time_limit_error(vm)) return std::unexpected(std::move(*e));
        HeapGuard<Value> key(clone_value(entries[position].key, vm.heap), vm.heap);
        HeapGuard<Value> item(clone_value(entries[position].value, vm.heap), vm.heap);
        ++position;
        auto key_copy = deep_copy(vm, key.get(), state);
        if (!key_copy) return std::unexpected(std::move(key_copy.error()));
        HeapGuard<Value> k(*key_copy, vm.heap);
        auto item_copy = deep_copy(vm, item.get(), state);
        if (!item_copy) return std::unexpected(std::move(item_copy.error()));
        HeapGuard<Value> v(*item_copy, vm.heap);
        Instance* copy = result->entry()->data_if<Instance>();
        if (!copy) ORVIK_UNREACHABLE("caller allocated an instance");
        Dict staging;
        staging.table = copy->attrs.take_storage();
        auto stored = dict_set_item(staging, k.take(), v.take(), vm);
        result->entry()->data<Instance>().attrs = std::move(staging.table);
        if (!stored) return std::unexpected(std::move(stored.error()));
        if (*stored) vm.heap.release(**stored);
    }
    return result.take();
}

Result deep_bound_method(VM& vm, Value value, DeepCopyState& state) {
    auto instance = deep_copy(vm, value.entry()->data<BoundMethod>().instance, state);
    if (!instance) return std::unexpected(std::move(instance.error()));
    const Value func = clone_value(value.entry()->data<BoundMethod>().func, vm.heap);
    return vm.heap.allocate_value(BoundMethod{*instance, func});
}

Result deep_partial(VM& vm, Value value, DeepCopyState& state) {
    HeapGuard<Value> result(vm.heap.allocate_value(Partial{}), vm.heap);
    if (auto r = memo_first(vm, state, value, result.get()); !r) return std::unexpected(std::move(r.error()));
    auto func = deep_copy(vm, value.entry()->data<Partial>().func, state);
    if (!func) return std::unexpected(std::move(func.error()));
    HeapGuard<Value> f(*func, vm.heap);
    auto args = deep_copy_items(vm, value.entry()->data<Partial>().args, state);
    if (!args) return std::unexpected(std::move(args.error()));
    HeapGuard<std::vector<Value>> a(std::move(*args), vm.heap);
    std::vector<ValuePair> pairs;
    for (const auto& [k, v] : value.entry()->data<Partial>().kwargs)
        pairs.emplace_back(clone_value(k, vm.heap), clone_value(v, vm.heap));
    auto kwargs = deep_copy_pairs(vm, std::move(pairs), state);
    if (!kwargs) return std::unexpected(std::move(kwargs.error()));
    HeapGuard<std::vector<ValuePair>> kw(std::move(*kwargs), vm.heap);
    if (!value_is_callable(vm, f.get()))
        return std::unexpected(RunError::exc(ExcType::TypeError, "the first argument must be callable"));
    Partial& target = result->entry()->data<Partial>();
    target.func = f.take();
    target.args = a.take();
    target.kwargs = kw.take();
    return result.take();
}

Result deep_rebuild(VM& vm, Value value, DeepCopyState& state) {
    switch (value.entry()->kind()) {
        case HeapKind::List: return deep_list(vm, value, state);
        case HeapKind::Deque: return deep_deque(vm, value, state);
        case HeapKind::Tuple: return deep_tuple(vm, value, state);
        case HeapKind::NamedTuple: return deep_named_tuple(vm, value, state);
        case HeapKind::Dict: return deep_dict(vm, value, state);
        case HeapKind::Set: return deep_set(vm, value, state, false);
        case HeapKind::FrozenSet: return deep_set(vm, value, state, true);
        case HeapKind::Instance: return deep_instance(vm, value, state);
        case HeapKind::BoundMethod: return deep_bound_method(vm, value, state);
        case HeapKind::Partial: return deep_partial(vm, value, state);
        default: return shallow_rebuild(vm, value);  // generators' states and contexts: one value
    }
}

}  // namespace

std::expected<Value, RunError> shallow_copy(VM& vm, Value value) {
    if (!value.is_ref()) return value;
    switch (copy_strategy(value.entry()->kind())) {
        case CopyStrategy::Atomic:
        case CopyStrategy::ImmutableContainer:
            return clone_value(value, vm.heap);
        case CopyStrategy::Refuse:
            return std::unexpected(refusal(vm, value));
        case CopyStrategy::Rebuild:
            break;
    }
    HeapView guard = vm.heap.view(value);
    return shallow_rebuild(vm, value);
}

std::expected<Value, RunError> deep_copy(VM& vm, Value value, DeepCopyState& state) {
    if (!value.is_ref()) return value;
    {
        auto found = memo_find(vm, value, state);
        if (!found) return std::unexpected(std::move(found.error()));
        if (*found) return **found;
    }
    const CopyStrategy strategy = copy_strategy(value.entry()->kind());
    if (strategy == CopyStrategy::Atomic) return clone_value(value, vm.heap);
    if (strategy == CopyStrategy::Refuse) return std::unexpected(refusal(vm, value));
    DataDepthScope depth(vm);
    if (depth.at_limit()) return std::unexpected(RunError::exc(ExcType::RecursionError, "maximum recursion depth exceeded"));
    HeapView guard = vm.heap.view(value);
    auto result = deep_rebuild(vm, value, state);
    if (!result) return result;
    if (same_bits(*result, value)) return result;
    HeapGuard<Value> copy(*result, vm.heap);
    if (auto r = memo_record(vm, state, value, copy.get()); !r) return std::unexpected(std::move(r.error()));
    if (auto r = keep_alive(vm, state, value); !r) return std::unexpected(std::move(r.error()));
    return copy.take();
}

namespace {

Result copy_call(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature = NativeSignature::make("copy", ArgErrorStyle::Python, {P::positional("x", true)});
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    HeapGuard<Value> x(*(*bound)[0], vm.heap);
    return shallow_copy(vm, x.get());
}

Result deepcopy_call(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature = NativeSignature::make(
        "deepcopy", ArgErrorStyle::Python, {P::positional("x", true), P::positional("memo", false), P::positional("_nil", false)});
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    HeapGuard<Value> x(*(*bound)[0], vm.heap);
    HeapGuard<Value> nil((*bound)[2].value_or(Value::none()), vm.heap);
    Value given = (*bound)[1].value_or(Value::none());
    HeapGuard<Value> memo(given.is_none() ? vm.heap.allocate_value(Dict{}) : given, vm.heap);
    if (!memo->is_ref() || memo->entry()->kind() != HeapKind::Dict) {
        return std::unexpected(RunError::exc(
            ExcType::TypeError,
            fmt::format("deepcopy() memo must be a dict or None, not {}", value_type_name(vm, memo.get()))));
    }
    DeepCopyState state{memo.get()};
    return deep_copy(vm, x.get(), state);
}

}  // namespace

std::expected<Value, RunError> dispatch_copy(VM& vm, uint32_t function, ArgValues&& args) {
    if (static_cast<CopyFunction>(function) == CopyFunction::Copy) return copy_call(vm, std::move(args));
    return deepcopy_call(vm, std::move(args));
}

}  // namespace orvik
