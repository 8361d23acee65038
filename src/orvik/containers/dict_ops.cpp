#include "orvik/containers/dict_ops.h"

#include <array>

#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/exceptions.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/bits_keys.h"
#include "orvik/containers/equality.h"
#include "orvik/containers/hashing.h"
#include "orvik/containers/nesting.h"
#include "orvik/containers/probe.h"
#include "orvik/modules/collections/counter.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/container_iterators.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
#include "orvik/operators/operators.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/types/str_value.h"

#include "orvik/repr/repr.h"

namespace orvik {

namespace {

void release_pair(Value key, Value value, Heap& heap) {
    heap.release(key);
    heap.release(value);
}

RunError memory_error(const ResourceError& violation) { return resource_error_into_exception(violation); }

Dict& operand_dict(const Value& v) {
    Dict* d = v.is_ref() ? v.entry()->data_if<Dict>() : nullptr;
    if (!d) ORVIK_UNREACHABLE("a dict operation is given a dict");
    return *d;
}


}  // namespace

Dict dict_with_capacity(uint64_t n) {
    Dict d;
    d.table = DictStorage::with_capacity(n);
    return d;
}

std::expected<std::optional<Value>, RunError> dict_set_item_hashed(Dict& dict, Value key, Value value, uint64_t hash,
                                                                   VM& vm, MemoryCheck check) {
    if (key.is_ref() || value.is_ref()) dict.contains_refs = true;
    ProbeResult found = table_probe(dict.table, key, hash, vm);
    if (!found) {
        release_pair(key, value, vm.heap);
        return std::unexpected(std::move(found.error()));
    }
    if (*found) {
        DictEntry& e = dict.table.live_entry(**found);
        const Value previous = e.value;
        e.value = value;
        vm.heap.release(key);
        return previous;
    }
    if (check == MemoryCheck::Run) {
        if (auto violation = table_insert_check(vm.heap.tracker(), dict.table.growth_estimate())) {
            release_pair(key, value, vm.heap);
            return std::unexpected(memory_error(*violation));
        }
    }
    dict.table.append_new(key, value, hash);
    return std::nullopt;
}

std::expected<std::optional<Value>, RunError> dict_set_item(Dict& dict, Value key, Value value, VM& vm,
                                                            MemoryCheck check) {
    std::expected<uint64_t, RunError> hash = py_hash_checked(key, vm, HashUse::DictKey);
    if (!hash) {
        release_pair(key, value, vm.heap);
        return std::unexpected(std::move(hash.error()));
    }
    return dict_set_item_hashed(dict, key, value, *hash, vm, check);
}

std::expected<std::optional<Value>, RunError> dict_lookup(const Dict& dict, const Value& key, uint64_t hash, VM& vm) {
    ProbeResult found = table_probe(dict.table, key, hash, vm);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return std::nullopt;
    return clone_value(dict.table.live_entry(**found).value, vm.heap);
}

std::expected<std::optional<Value>, RunError> dict_get(const Dict& dict, const Value& key, VM& vm) {
    std::expected<uint64_t, RunError> hash = py_hash_checked(key, vm, HashUse::DictKey);
    if (!hash) return std::unexpected(std::move(hash.error()));
    return dict_lookup(dict, key, *hash, vm);
}

std::optional<Value> dict_get_str(const DictStorage& table, std::string_view text, Heap& heap, const Interns& interns) {
    std::optional<uint64_t> p = table_find_str(table, text, heap, interns);
    if (!p) return std::nullopt;
    return table.live_entry(*p).value;
}

std::expected<std::optional<ValuePair>, RunError> dict_pop(Dict& dict, const Value& key, VM& vm) {
    if (is_bits_key(key)) {
        const BitsLookup found = probe_same_bits(dict.table, key, bits_key_hash(key));
        if (found.outcome == BitsLookup::Absent) return std::nullopt;
        if (found.outcome == BitsLookup::Found) {
            DictEntry e = dict.table.remove_at(found.position);
            return ValuePair{e.key, e.value};
        }
    }
    std::expected<uint64_t, RunError> hash = py_hash_checked(key, vm, HashUse::DictKey);
    if (!hash) return std::unexpected(std::move(hash.error()));
    ProbeResult found = table_probe(dict.table, key, *hash, vm);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return std::nullopt;
    DictEntry e = dict.table.remove_at(**found);
    return ValuePair{e.key, e.value};
}

std::expected<bool, RunError> dict_contains(const Dict& dict, const Value& key, VM& vm) {
    if (is_bits_key(key))
        if (std::optional<bool> found = bits_contains(dict.table, key)) return *found;
    std::expected<uint64_t, RunError> hash = py_hash_checked(key, vm, HashUse::DictKey);
    if (!hash) return std::unexpected(std::move(hash.error()));
    ProbeResult found = table_probe(dict.table, key, *hash, vm);
    if (!found) return std::unexpected(std::move(found.error()));
    return found->has_value();
}

std::expected<Dict, RunError> dict_from_pairs(std::vector<ValuePair>&& pairs, VM& vm) {
    std::vector<ValuePair> owned = std::move(pairs);
    // A large table is allocated at once: its entries and index are checked against the limit first.
    const uint64_t n = owned.size();
    uint64_t buckets = 4;
    while (n > 0 && HashIndex::room_of(buckets) < n && buckets < (uint64_t{1} << 60)) buckets *= 2;
    const uint64_t bytes = n == 0 ? 0 : (n > UINT64_MAX / 64 ? UINT64_MAX : n * sizeof(DictEntry) + 9 * buckets + 16);
    if (bytes > 100000) {
        if (auto violation = vm.heap.tracker().check_memory(bytes)) {
            for (const ValuePair& p : owned) release_pair(p.first, p.second, vm.heap);
            return std::unexpected(memory_error(*violation));
        }
    }
    Dict dict = dict_with_capacity(n);
    for (size_t i = 0; i < owned.size(); ++i) {
        auto stored = dict_set_item(dict, owned[i].first, owned[i].second, vm);
        if (!stored) {
            for (size_t j = i + 1; j < owned.size(); ++j) release_pair(owned[j].first, owned[j].second, vm.heap);
            dict_clear(dict, vm.heap);
            return std::unexpected(std::move(stored.error()));
        }
        if (*stored) vm.heap.release(**stored);
    }
    return dict;
}

std::expected<std::vector<ValuePair>, RunError> dict_clone_pairs(const Dict& dict, Heap& heap) {
    std::vector<ValuePair> out;
    const uint64_t live = dict.table.live_count();
    if (live == 0) return out;
    ResourceTracker& tracker = heap.tracker();
    const uint64_t estimate = live > UINT64_MAX / 32 ? UINT64_MAX : live * 32;
    if (auto violation = tracker.check_memory(estimate)) return std::unexpected(memory_error(*violation));
    out.reserve(live);
    const bool timed = tracker.has_time_limit();
    uint64_t position = 0;
    for (const DictEntry& e : dict.table.entries) {
        if (timed && position % 64 == 63) {
            if (auto violation = tracker.check_time()) {
                for (const ValuePair& p : out) release_pair(p.first, p.second, heap);
                return std::unexpected(resource_error_into_exception(*violation));
            }
        }
        ++position;
        if (e.removed()) continue;
        out.emplace_back(clone_value(e.key, heap), clone_value(e.value, heap));
    }
    return out;
}

std::expected<std::optional<Value>, RunError> dict_set_json_item(Dict& dict, Value key, Value value, VM& vm) {
    if (key.is_ref() || value.is_ref()) dict.contains_refs = true;
    std::optional<std::string_view> text = str_value_text(key, vm.heap, vm.interns);
    if (!text) ORVIK_UNREACHABLE("json object keys are always string values");
    const uint64_t hash = str_value_hash(key, *text, vm.interns);
    if (std::optional<uint64_t> p = table_find_str(dict.table, *text, vm.heap, vm.interns)) {
        DictEntry& e = dict.table.live_entry(*p);
        const Value previous = e.value;
        e.value = value;
        vm.heap.release(key);
        return previous;
    }
    if (auto violation = table_insert_check(vm.heap.tracker(), dict.table.growth_estimate())) {
        release_pair(key, value, vm.heap);
        return std::unexpected(memory_error(*violation));
    }
    dict.table.append_new(key, value, hash);
    return std::nullopt;
}

void dict_set_flavour(Dict& dict, std::unique_ptr<DictFlavour> flavour) {
    if (flavour && flavour->kind == DictFlavour::Kind::DefaultFactory && flavour->default_factory.is_ref()) {
        dict.contains_refs = true;
    }
    dict.flavour = std::move(flavour);
}

void dict_clear(Dict& dict, Heap& heap) {
    for (const DictEntry& e : dict.table.take_entries()) {
        if (e.removed()) continue;
        release_pair(e.key, e.value, heap);
    }
}

RunError dict_missing_key_error(const Value& key, VM& vm) {
    RunError error = key_error_from_str(py_repr_text(vm, key), type_name_text(key, vm.heap, vm.interns));
    // The exception's args hold the key itself (its message is the key's repr).
    if (error.is_catchable() && error.exc_type() == ExcType::KeyError) return missing_key_error(vm, std::move(error), key);
    return error;
}

std::expected<Value, RunError> dict_getitem(const Value& dict_value, const Value& key, VM& vm) {
    if (is_bits_key(key)) {
        // A missing key takes the general road (a Counter's 0, `__missing__`, the KeyError).
        if (const Value* slot = bits_dict_slot(operand_dict(dict_value).table, key)) return clone_value(*slot, vm.heap);
    }
    HeapView guard = vm.heap.view(dict_value);
    const Dict& dict = operand_dict(dict_value);
    std::expected<std::optional<Value>, RunError> found = dict_get(dict, key, vm);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found) return **found;
    if (operand_dict(dict_value).is_counter()) return Value::integer(0);
    return dict_missing_key(vm, dict_value, key);
}

std::expected<void, RunError> dict_setitem(const Value& dict_value, Value key, Value value, VM& vm) {
    if (is_bits_key(key)) {
        // `dict_set_item` without the general lookup: the same replacement, or the same pre-check
        // and append.
        Dict& dict = operand_dict(dict_value);
        Value old;
        switch (bits_dict_store(dict, key, value, &old)) {
            case BitsStore::Replaced: vm.heap.release(old); return {};
            case BitsStore::Appended: return {};
            case BitsStore::NoRoom:
                if (auto violation = table_insert_check(vm.heap.tracker(), dict.table.growth_estimate())) {
                    vm.heap.release(value);
                    return std::unexpected(memory_error(*violation));
                }
                dict.table.push_new(DictEntry{key, value, bits_key_hash(key)});
                if (value.is_ref()) dict.contains_refs = true;
                return {};
            case BitsStore::Undecided: break;
        }
    }
    HeapView guard = vm.heap.view(dict_value);
    auto stored = dict_set_item(operand_dict(dict_value), key, value, vm);
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (*stored) vm.heap.release(**stored);
    return {};
}

std::expected<void, RunError> dict_delitem(const Value& dict_value, const Value& key, VM& vm) {
    HeapView guard = vm.heap.view(dict_value);
    auto removed = dict_pop(operand_dict(dict_value), key, vm);
    if (!removed) return std::unexpected(std::move(removed.error()));
    if (!*removed) return std::unexpected(dict_missing_key_error(key, vm));
    release_pair((*removed)->first, (*removed)->second, vm.heap);
    return {};
}

namespace {

// Whether `value` equals the int 0 (a Counter's missing count).
std::expected<bool, RunError> equals_zero(const Value& value, VM& vm) {
    return py_eq_bool(vm, value, Value::integer(0));
}

// Every live entry of `a` (walked with change detection), held with new references, checked
// against `b` by `step`.
template <class Step>
std::expected<bool, RunError> walk_entries(const Value& a, VM& vm, Step&& step) {
    TableCursor cursor = TableCursor::start(operand_dict(a).table.live_count());
    for (uint64_t n = 0;; ++n) {
        if ((n & 63) == 63) {
            if (auto violation = vm.heap.tracker().check_time()) {
                return std::unexpected(resource_error_into_exception(*violation));
            }
        }
        const DictStorage& table = operand_dict(a).table;
        switch (cursor.next(table)) {
            case CursorStep::End: return true;
            case CursorStep::SizeChanged:
                return std::unexpected(RunError::exc(ExcType::RuntimeError, "dictionary changed size during iteration"));
            case CursorStep::KeysChanged:
                return std::unexpected(RunError::exc(ExcType::RuntimeError, "dictionary keys changed during iteration"));
            case CursorStep::Entry: break;
        }
        const DictEntry& e = table.entries[cursor.last];
        HeapGuard<Value> key(clone_value(e.key, vm.heap), vm.heap);
        HeapGuard<Value> value(clone_value(e.value, vm.heap), vm.heap);
        const uint64_t hash = e.hash;
        std::expected<bool, RunError> same = step(key.get(), value.get(), hash);
        if (!same || !*same) return same;
    }
}

std::expected<bool, RunError> counter_eq(const Value& a, const Value& b, VM& vm) {
    auto guard = enter_nesting_level(vm);
    if (!guard) return std::unexpected(std::move(guard.error()));
    auto left_to_right = walk_entries(a, vm, [&](const Value& key, const Value& count, uint64_t hash) -> std::expected<bool, RunError> {
        auto other = dict_lookup(operand_dict(b), key, hash, vm);
        if (!other) return std::unexpected(std::move(other.error()));
        if (!*other) return equals_zero(count, vm);
        HeapGuard<Value> held(**other, vm.heap);
        return py_eq_bool(vm, count, held.get());
    });
    if (!left_to_right || !*left_to_right) return left_to_right;
    return walk_entries(b, vm, [&](const Value& key, const Value& count, uint64_t hash) -> std::expected<bool, RunError> {
        auto other = dict_lookup(operand_dict(a), key, hash, vm);
        if (!other) return std::unexpected(std::move(other.error()));
        if (*other) {
            vm.heap.release(**other);
            return true;
        }
        return equals_zero(count, vm);
    });
}

std::expected<bool, RunError> plain_eq(const Value& a, const Value& b, VM& vm) {
    if (operand_dict(a).table.live_count() != operand_dict(b).table.live_count()) return false;
    auto guard = enter_nesting_level(vm);
    if (!guard) return std::unexpected(std::move(guard.error()));
    return walk_entries(a, vm, [&](const Value& key, const Value& value, uint64_t hash) -> std::expected<bool, RunError> {
        auto other = dict_lookup(operand_dict(b), key, hash, vm);
        if (!other) return std::unexpected(std::move(other.error()));
        if (!*other) return false;
        HeapGuard<Value> held(**other, vm.heap);
        return py_eq_bool(vm, value, held.get());
    });
}

}  // namespace

std::expected<bool, RunError> dict_values_contains(const Value& dict, const Value& item, VM& vm) {
    HeapView held = vm.heap.view(dict);
    auto guard = enter_nesting_level(vm);
    if (!guard) return std::unexpected(std::move(guard.error()));
    bool found = false;
    auto walked = walk_entries(dict, vm, [&](const Value&, const Value& value, uint64_t) -> std::expected<bool, RunError> {
        std::expected<bool, RunError> equal = py_eq_bool(vm, value, item);
        if (!equal) return equal;
        found = *equal;
        return !found;
    });
    if (!walked) return std::unexpected(std::move(walked.error()));
    return found;
}

std::expected<bool, RunError> dict_eq(const Value& a, const Value& b, VM& vm) {
    HeapView ga = vm.heap.view(a), gb = vm.heap.view(b);
    if (operand_dict(a).is_counter() && operand_dict(b).is_counter()) return counter_eq(a, b, vm);
    return plain_eq(a, b, vm);
}

Value dict_iter(const Value& dict, DictIterKind kind, Heap& heap) {
    const uint64_t live = operand_dict(dict).table.live_count();
    const HeapId id = dict.heap_id();
    if (kind == DictIterKind::Keys) return new_dict_key_iterator(id, live, heap);
    heap.inc_ref(id);
    if (kind == DictIterKind::Items) return heap.allocate_value(DictItemIterator{id, 0, live, live, 0});
    return heap.allocate_value(DictValueIterator{id, 0, live, live, 0});
    ORVIK_UNREACHABLE("a dict iterator kind");
}

namespace {

template <class Iter>
std::expected<std::optional<Value>, RunError> step_dict_iterator(Iter& it, DictIterKind kind, VM& vm) {
    HeapEntry& source = vm.heap.get_entry(it.dict);
    const Dict* dict = source.data_if<Dict>();
    if (!dict) ORVIK_UNREACHABLE("dict iterator must retain a dict");
    TableCursor cursor{it.position, it.size, it.bound, 0, (it.step_state & 1) != 0, (it.step_state & 2) != 0};
    const CursorStep step = cursor.next(dict->table);
    it.position = cursor.position;
    it.bound = cursor.remaining;
    it.step_state = static_cast<uint16_t>((cursor.done ? 1 : 0) | (cursor.failed ? 2 : 0));
    switch (step) {
        case CursorStep::End: return std::nullopt;
        case CursorStep::SizeChanged:
            return std::unexpected(RunError::exc(ExcType::RuntimeError, "dictionary changed size during iteration"));
        case CursorStep::KeysChanged:
            return std::unexpected(RunError::exc(ExcType::RuntimeError, "dictionary keys changed during iteration"));
        case CursorStep::Entry: break;
    }
    const DictEntry& e = dict->table.entries[cursor.last];
    switch (kind) {
        case DictIterKind::Keys: return clone_value(e.key, vm.heap);
        case DictIterKind::Values: return clone_value(e.value, vm.heap);
        case DictIterKind::Items: {
            const std::array<Value, 2> pair{clone_value(e.key, vm.heap), clone_value(e.value, vm.heap)};
            return allocate_tuple(pair, vm.heap);
        }
    }
    ORVIK_UNREACHABLE("a dict iterator kind");
}

}  // namespace

std::expected<std::optional<Value>, RunError> dict_iter_next(const Value& iterator, VM& vm) {
    HeapView guard = vm.heap.view(iterator);
    switch (guard.kind()) {
        case HeapKind::DictKeyIterator: return step_dict_iterator(guard.data<DictKeyIterator>(), DictIterKind::Keys, vm);
        case HeapKind::DictItemIterator: return step_dict_iterator(guard.data<DictItemIterator>(), DictIterKind::Items, vm);
        case HeapKind::DictValueIterator:
            return step_dict_iterator(guard.data<DictValueIterator>(), DictIterKind::Values, vm);
        default: ORVIK_UNREACHABLE("a dict iterator step is given a dict iterator");
    }
}

std::optional<Value> dict_getattr(const Value& dict_value, std::string_view name, Heap& heap) {
    const Dict& dict = operand_dict(dict_value);
    if (!dict.is_default_dict() || name != "default_factory") return std::nullopt;
    return clone_value(dict.flavour->default_factory, heap);
}

std::expected<void, RunError> dict_setattr(const Value& dict_value, std::string_view name, Value value, Heap& heap) {
    Dict& dict = operand_dict(dict_value);
    if (!dict.is_default_dict() || name != "default_factory") {
        heap.release(value);
        return std::unexpected(attribute_error_no_dict(dict_type_name(dict), name));
    }
    if (value.is_ref()) dict.contains_refs = true;
    const Value previous = std::exchange(dict.flavour->default_factory, value);
    heap.release(previous);
    return {};
}

std::expected<void, RunError> percent_mapping_item(Value key, std::optional<Value> mapping, Value& slot, VM& vm) {
    HeapGuard<Value> held(key, vm.heap);
    if (!mapping) return std::unexpected(RunError::exc(ExcType::TypeError, "format requires a mapping"));
    std::expected<Value, RunError> item = [&]() -> std::expected<Value, RunError> {
        if (mapping->is_ref() && mapping->entry()->kind() == HeapKind::Dict) return dict_getitem(*mapping, key, vm);
        if (mapping->is_ref() && mapping->entry()->kind() == HeapKind::Instance) {
            DunderResult r = call_instance_binary_dunder(vm, *mapping, "__getitem__", key);
            if (!r) return std::unexpected(std::move(r.error()));
            if (*r) return **r;
        }
        return std::unexpected(RunError::exc(ExcType::TypeError, "format requires a mapping"));
    }();
    if (!item) return std::unexpected(std::move(item.error()));
    vm.heap.release(slot);
    slot = *item;
    return {};
}

std::string_view dict_type_name(const Dict& dict) {
    if (!dict.flavour) return "dict";
    return dict.flavour->kind == DictFlavour::Kind::Counter ? "Counter" : "collections.defaultdict";
}

}  // namespace orvik
