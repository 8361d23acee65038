// The methods of dicts (plain, defaultdict and Counter), reached by name from method calls.
#include <fmt/format.h>

#include "orvik/args/arg_errors.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/dict_methods.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/containers/hashing.h"
#include "orvik/containers/probe.h"
#include "orvik/containers/iteration.h"
#include "orvik/containers/method_args.h"
#include "orvik/containers/nesting.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/intern/interns.h"
#include "orvik/modules/collections/counter.h"
#include "orvik/runtime/resource.h"
#include "orvik/types/dict.h"
#include "orvik/types/tuple.h"

namespace orvik {

namespace {

Dict& dict_of(const Value& v) {
    Dict* d = v.is_ref() ? v.entry()->data_if<Dict>() : nullptr;
    if (!d) ORVIK_UNREACHABLE("a dict method is given a dict");
    return *d;
}

std::unique_ptr<DictFlavour> clone_flavour(const Dict& dict, Heap& heap) {
    if (!dict.flavour) return nullptr;
    auto out = std::make_unique<DictFlavour>(*dict.flavour);
    out->default_factory = clone_value(out->default_factory, heap);
    return out;
}

// Stores (key, value) (both consumed), releasing a replaced value.
std::expected<void, RunError> store(const Value& dict, Value key, Value value, VM& vm) {
    auto stored = dict_set_item(dict_of(dict), key, value, vm);
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (*stored) vm.heap.release(**stored);
    return {};
}

// Stores every item of `source` (borrowed): a dict's entries in order, else (key, value) pairs.
std::expected<void, RunError> update_from(const Value& dict, const Value& source, VM& vm) {
    Heap& heap = vm.heap;
    if (source.is_ref() && source.entry()->kind() == HeapKind::Dict) {
        if (source.heap_id() == dict.heap_id()) return {};
        auto level = enter_nesting_level(vm);
        if (!level) return std::unexpected(std::move(level.error()));
        auto pairs = dict_clone_pairs(dict_of(source), heap);
        if (!pairs) return std::unexpected(std::move(pairs.error()));
        HeapGuard<std::vector<ValuePair>> held(std::move(*pairs), heap);
        for (size_t i = 0; i < held->size(); ++i) {
            const ValuePair pair = std::exchange(held.get()[i], ValuePair(Value::none(), Value::none()));
            if (auto r = store(dict, pair.first, pair.second, vm); !r) return r;
        }
        return {};
    }
    auto items = collect_iterable(vm, source);
    if (!items) return std::unexpected(std::move(items.error()));
    HeapGuard<std::vector<Value>> held(std::move(*items), heap);
    for (size_t i = 0; i < held->size(); ++i) {
        auto pair = collect_iterable(vm, held.get()[i], 3);
        if (!pair) {
            if (pair.error().is_catchable() && pair.error().exc_type() == ExcType::TypeError) {
                return std::unexpected(RunError::exc(
                    ExcType::TypeError, fmt::format("cannot convert dictionary update sequence element #{} to a sequence", i)));
            }
            return std::unexpected(std::move(pair.error()));
        }
        if (pair->size() != 2) {
            const size_t n = pair->size();
            for (const Value& v : *pair) heap.release(v);
            return std::unexpected(RunError::exc(
                ExcType::ValueError, fmt::format("dictionary update sequence element #{} has length {}; 2 is required", i, n)));
        }
        if (auto r = store(dict, (*pair)[0], (*pair)[1], vm); !r) return r;
    }
    return {};
}

std::expected<Value, RunError> dict_update(const Value& dict, VM& vm, ArgValues&& args) {
    Heap& heap = vm.heap;
    ArgValues::Sources sources = std::move(args).into_sources();
    HeapGuard<PositionalArgs> positional(std::move(sources.positional), heap);
    KwargsIter keywords(std::move(sources.keywords));
    if (positional->size() > 1) {
        const size_t given = positional->size();
        drop_with_heap(std::move(keywords), heap);
        return std::unexpected(type_error_at_most_args("update", 1, given));
    }
    if (!positional->empty()) {
        HeapGuard<Value> source(positional->take(), heap);
        if (auto r = update_from(dict, source.get(), vm); !r) {
            drop_with_heap(std::move(keywords), heap);
            return std::unexpected(std::move(r.error()));
        }
    }
    while (auto entry = keywords.next()) {
        if (auto r = store(dict, entry->first, entry->second, vm); !r) {
            drop_with_heap(std::move(keywords), heap);
            return std::unexpected(std::move(r.error()));
        }
    }
    return Value::none();
}

Value new_view(const Value& dict, HeapKind kind, Heap& heap) {
    heap.inc_ref(dict.heap_id());
    switch (kind) {
        case HeapKind::DictKeysView: return heap.allocate_value(DictKeysView{dict.heap_id()});
        case HeapKind::DictItemsView: return heap.allocate_value(DictItemsView{dict.heap_id()});
        default: return heap.allocate_value(DictValuesView{dict.heap_id()});
    }
}

}  // namespace

std::expected<Value, RunError> dict_fromkeys(VM& vm, DictClass flavour, ArgValues&& args) {
    Heap& heap = vm.heap;
    if (flavour == DictClass::Counter) {
        drop_with_heap(std::move(args), heap);
        return std::unexpected(
            RunError::exc(ExcType::NotImplementedError, "Counter.fromkeys() is undefined.  Use Counter(iterable) instead."));
    }
    auto taken = take_one_or_two(std::move(args), "fromkeys", heap);
    if (!taken) return std::unexpected(std::move(taken.error()));
    HeapGuard<Value> iterable(taken->first, heap);
    HeapGuard<Value> value(taken->second.value_or(Value::none()), heap);
    auto keys = collect_iterable(vm, iterable.get());
    if (!keys) return std::unexpected(std::move(keys.error()));
    Dict out;
    if (flavour == DictClass::DefaultDict) {
        auto marker = std::make_unique<DictFlavour>();
        marker->kind = DictFlavour::Kind::DefaultFactory;
        dict_set_flavour(out, std::move(marker));
    }
    HeapGuard<Value> result(heap.allocate_value(std::move(out)), heap);
    HeapGuard<std::vector<Value>> held(std::move(*keys), heap);
    for (Value& k : held.get()) {
        if (auto r = store(result.get(), std::exchange(k, Value::none()), clone_value(value.get(), heap), vm); !r) {
            return std::unexpected(std::move(r.error()));
        }
    }
    return result.take();
}

std::expected<Value, RunError> dict_copy(const Value& dict, VM& vm) {
    Heap& heap = vm.heap;
    auto pairs = dict_clone_pairs(dict_of(dict), heap);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    auto copy = dict_from_pairs(std::move(*pairs), vm);
    if (!copy) return std::unexpected(std::move(copy.error()));
    if (auto flavour = clone_flavour(dict_of(dict), heap)) dict_set_flavour(*copy, std::move(flavour));
    return heap.allocate_value(std::move(*copy));
}

std::expected<void, RunError> dict_update_value(const Value& dict, const Value& source, VM& vm) {
    HeapView guard = vm.heap.view(dict);
    return update_from(dict, source, vm);
}

std::expected<std::optional<Value>, RunError> dict_or(const Value& dict, const Value& other, VM& vm) {
    if (!other.is_ref() || other.entry()->kind() != HeapKind::Dict) return std::optional<Value>();
    auto copy = dict_copy(dict, vm);
    if (!copy) return std::unexpected(std::move(copy.error()));
    HeapGuard<Value> result(*copy, vm.heap);
    if (auto r = dict_update_value(result.get(), other, vm); !r) return std::unexpected(std::move(r.error()));
    return std::optional<Value>(result.take());
}

std::expected<Value, RunError> dict_key_method(VM& vm, const Value& dict, DictKeyMethod method, Value key,
                                               std::optional<Value> fallback_arg) {
    Heap& heap = vm.heap;
    HeapView guard = heap.view(dict);
    HeapGuard<Value> k(key, heap);
    HeapGuard<Value> fallback(fallback_arg.value_or(Value::none()), heap);
    if (method == DictKeyMethod::Pop) {
        if (dict_of(dict).table.empty()) {
            if (fallback_arg) return fallback.take();
            return std::unexpected(dict_missing_key_error(k.get(), vm));
        }
        auto removed = dict_pop(dict_of(dict), k.get(), vm);
        if (!removed) return std::unexpected(std::move(removed.error()));
        if (!*removed) {
            if (fallback_arg) return fallback.take();
            return std::unexpected(dict_missing_key_error(k.get(), vm));
        }
        heap.release((*removed)->first);
        return (*removed)->second;
    }
    std::expected<uint64_t, RunError> hash = py_hash_checked(k.get(), vm, HashUse::DictKey);
    if (!hash) return std::unexpected(std::move(hash.error()));
    ProbeResult found = table_probe(dict_of(dict).table, k.get(), *hash, vm);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found) return clone_value(dict_of(dict).table.live_entry(**found).value, heap);
    if (method == DictKeyMethod::Get) return fallback.take();
    // setdefault: no code runs between the probe and the append.
    Dict& target = dict_of(dict);
    if (auto violation = table_insert_check(heap.tracker(), target.table.growth_estimate()))
        return std::unexpected(resource_error_into_exception(*violation));
    if (k->is_ref() || fallback->is_ref()) target.contains_refs = true;
    const Value stored = clone_value(fallback.get(), heap);
    target.table.append_new(k.take(), fallback.take(), *hash);
    return stored;
}

std::expected<Value, RunError> call_dict_method(const Value& dict, VM& vm, const StrKey& key, ArgValues&& args) {
    Heap& heap = vm.heap;
    HeapView guard = heap.view(dict);
    const std::string_view name = key.as_str(vm.interns);
    const std::string_view type_name = dict_type_name(dict_of(dict));
    auto no_args = [&](std::string_view qualified) { return std::move(args).check_no_args(qualified, heap); };

    if (name == "get" || name == "pop" || name == "setdefault") {
        auto taken = take_one_or_two(std::move(args), name, heap);
        if (!taken) return std::unexpected(std::move(taken.error()));
        const DictKeyMethod method = name == "get" ? DictKeyMethod::Get : name == "pop" ? DictKeyMethod::Pop : DictKeyMethod::SetDefault;
        return dict_key_method(vm, dict, method, taken->first, taken->second);
    }
    if (name == "keys" || name == "values" || name == "items") {
        if (auto r = no_args(fmt::format("dict.{}", name)); !r) return std::unexpected(std::move(r.error()));
        const HeapKind kind = name == "keys"     ? HeapKind::DictKeysView
                              : name == "items" ? HeapKind::DictItemsView
                                                : HeapKind::DictValuesView;
        return new_view(dict, kind, heap);
    }
    if (dict_of(dict).is_counter())
        if (auto counted = call_counter_method(vm, dict, name, args)) return std::move(*counted);
    if (name == "update") return dict_update(dict, vm, std::move(args));
    if (name == "__missing__" && dict_of(dict).is_default_dict()) {
        auto taken = std::move(args).positional_only("__missing__", heap);
        if (!taken) return std::unexpected(std::move(taken.error()));
        HeapGuard<PositionalArgs> positional(std::move(*taken), heap);
        if (positional->size() != 1)
            return std::unexpected(RunError::exc(
                ExcType::TypeError, fmt::format("defaultdict.__missing__() takes exactly one argument ({} given)", positional->size())));
        return dict_missing_key(vm, dict, positional->remaining()[0]);
    }
    if (name == "clear") {
        if (auto r = no_args("dict.clear"); !r) return std::unexpected(std::move(r.error()));
        dict_clear(dict_of(dict), heap);
        return Value::none();
    }
    if (name == "copy") {
        if (auto r = no_args("dict.copy"); !r) return std::unexpected(std::move(r.error()));
        return dict_copy(dict, vm);
    }
    if (name == "popitem") {
        if (auto r = no_args("dict.popitem"); !r) return std::unexpected(std::move(r.error()));
        DictStorage& table = dict_of(dict).table;
        if (table.empty()) return std::unexpected(RunError::exc(ExcType::KeyError, "'popitem(): dictionary is empty'"));
        uint64_t position = table.entries.size();
        while (table.entries[position - 1].removed()) --position;
        const DictEntry removed = table.remove_at(position - 1);
        const Value pair[2] = {removed.key, removed.value};
        return allocate_tuple(pair, heap);
    }
    if (name == "fromkeys") {
        const Dict& d = dict_of(dict);
        return dict_fromkeys(vm, d.is_counter() ? DictClass::Counter : d.is_default_dict() ? DictClass::DefaultDict : DictClass::Dict,
                             std::move(args));
    }
    drop_with_heap(std::move(args), heap);
    return std::unexpected(attribute_error_no_attribute(type_name, name));
}

}  // namespace orvik
