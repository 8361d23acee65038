#include "orvik/modules/functools/lru_cache.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "orvik/args/arg_errors.h"
#include "orvik/args/bind_native.h"
#include "orvik/builtins/builtins.h"
#include "orvik/builtins/frozen_helpers.h"
#include "orvik/bytecode/vm/call.h"
#include "orvik/bytecode/vm/loop_services.h"
#include "orvik/bytecode/vm/native_calls.h"
#include "orvik/containers/dict_ops.h"
#include "orvik/containers/hashing.h"
#include "orvik/containers/probe.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/release.h"
#include "orvik/modules/module_functions.h"
#include "orvik/objects/builtin_type.h"
#include "orvik/objects/traits.h"
#include "orvik/runtime/resource.h"
#include "orvik/types/dict.h"
#include "orvik/types/function.h"
#include "orvik/types/numbers.h"
#include "orvik/types/tuple.h"
#include "orvik/value/value_view.h"
#include "orvik_platform/panic.h"

namespace orvik {

namespace {

constexpr std::string_view kWrapperType = "functools._lru_cache_wrapper";
constexpr uint64_t kDefaultMaxsize = 128;

LruCache& cache_of(const Value& wrapper) { return wrapper.entry()->data<LruCache>(); }

// A new wrapper around `function` (taken over; absent for the decorator form). A function that
// cannot be called is released and refused.
CallOutcome new_wrapper(VM& vm, std::optional<uint64_t> maxsize, Value function, bool typed) {
    if (function.is_present() && !value_is_callable(vm, function)) {
        vm.heap.release(function);
        return std::unexpected(type_error("the first argument must be callable"));
    }
    LruCache cache;
    cache.wrapped = function;
    cache.maxsize = maxsize;
    cache.typed = typed;
    return CallResult(vm.heap.allocate_value(std::move(cache)));
}

std::expected<bool, RunError> truth(VM& vm, const Value& v) {
    if (v.is(ValueKind::Bool)) return v.as_bool();
    if (v.is_int()) return v.as_int() != 0;
    if (v.is_none()) return false;
    return py_bool(vm, v);
}

// The bound an int first argument gives: negative values become 0.
std::optional<uint64_t> int_bound(const Value& v) {
    if (v.is(ValueKind::Bool)) return v.as_bool() ? 1 : 0;
    if (v.is_int()) return static_cast<uint64_t>(std::max<int64_t>(v.as_int(), 0));
    if (v.is_ref() && v.entry()->kind() == HeapKind::LongInt)
        return v.entry()->data<LongInt>().value.is_negative() ? 0 : std::numeric_limits<uint64_t>::max();
    return std::nullopt;
}

// The type of `v` as type() gives it (a new reference).
Value type_value_of(VM& vm, const Value& v) {
    const TypeRef t = value_py_type(v, vm.heap, vm.interns);
    if (!t.is_class()) return builtin_type_value(t.builtin);
    vm.heap.inc_ref(t.class_id);
    return Value::ref(&vm.heap.read_ptr(t.class_id));
}

bool exactly(VM& vm, const Value& v, Type type) {
    const TypeRef t = value_py_type(v, vm.heap, vm.interns);
    return !t.is_class() && t.builtin == type;
}

// The arguments of one wrapper call, owned until they are moved into the miss helper's tuple and
// dict.
struct CallParts {
    explicit CallParts(Heap& heap) : heap(heap) {}
    ~CallParts() {
        for (const Value& v : positional) heap.release(v);
        for (const auto& [k, v] : keywords) {
            heap.release(k);
            heap.release(v);
        }
    }
    CallParts(const CallParts&) = delete;
    CallParts& operator=(const CallParts&) = delete;

    Heap& heap;
    std::vector<Value> positional;
    std::vector<ValuePair> keywords;
};

// The key of a call: a single exact int or str argument stands for itself (untyped caches);
// otherwise a tuple of the positional count, the positional values, each keyword's name and
// value in call order and, for typed caches, the types of the positional and keyword values.
Value call_key(VM& vm, const CallParts& parts, bool typed) {
    if (parts.positional.size() == 1 && parts.keywords.empty() && !typed) {
        const Value& only = parts.positional[0];
        if (exactly(vm, only, Type::Int) || exactly(vm, only, Type::Str)) return clone_value(only, vm.heap);
    }
    std::vector<Value> items;
    items.reserve(1 + parts.positional.size() * (typed ? 2 : 1) + parts.keywords.size() * (typed ? 3 : 2));
    items.push_back(Value::integer(static_cast<int64_t>(parts.positional.size())));
    for (const Value& v : parts.positional) items.push_back(clone_value(v, vm.heap));
    for (const auto& [k, v] : parts.keywords) {
        items.push_back(clone_value(k, vm.heap));
        items.push_back(clone_value(v, vm.heap));
    }
    if (typed) {
        for (const Value& v : parts.positional) items.push_back(type_value_of(vm, v));
        for (const auto& kv : parts.keywords) items.push_back(type_value_of(vm, kv.second));
    }
    return allocate_tuple(items, vm.heap);
}

// The stored-form hash of a key, or TypeError "unhashable type: '{}'".
std::expected<uint64_t, RunError> key_hash(VM& vm, const Value& key) {
    HashOutcome h = hash_of(key, vm);
    if (!h) return std::unexpected(std::move(h.error()));
    if (!*h) return std::unexpected(type_error(fmt::format("unhashable type: '{}'", py_type_name(key, vm.heap, vm.interns))));
    return **h;
}

// The miss: the helper calls the function with the call's arguments and stores its result.
CallOutcome start_miss(VM& vm, const Value& wrapper, Value key, CallParts& parts) {
    auto kwargs = dict_from_pairs(std::exchange(parts.keywords, {}), vm);
    if (!kwargs) {
        vm.heap.release(key);
        return std::unexpected(std::move(kwargs.error()));
    }
    const Value kwargs_value = vm.heap.allocate_value(std::move(*kwargs));
    const Value args_value = allocate_tuple(std::exchange(parts.positional, {}), vm.heap);
    const Value helper_args[6] = {frozen_operation(FrozenFunction::Store), clone_value(wrapper, vm.heap), key,
                                  clone_value(cache_of(wrapper).wrapped, vm.heap), args_value, kwargs_value};
    return setup_frozen_call(vm, FrozenFunctionKind::LruCacheMiss, helper_args);
}

// The decorator form called with the function to wrap.
CallOutcome decorate(VM& vm, const Value& wrapper, ArgValues&& args) {
    const LruCache& form = cache_of(wrapper);
    const std::optional<uint64_t> maxsize = form.maxsize;
    const bool typed = form.typed;
    if (auto* one = std::get_if<args::One>(&args.form)) {
        const Value function = one->a;
        args.form = args::Empty{};
        return new_wrapper(vm, maxsize, function, typed);
    }
    using P = NativeParam;
    static const NativeSignature signature = NativeSignature::make(
        "lru_cache.<locals>.decorating_function", ArgErrorStyle::Python, {P::positional("user_function", true)});
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    if (!(*bound)[0]) return std::unexpected(missing_argument_error(signature, 0));
    return new_wrapper(vm, maxsize, *(*bound)[0], typed);
}

Value clamped(uint64_t n) {
    return Value::integer(static_cast<int64_t>(std::min<uint64_t>(n, std::numeric_limits<int64_t>::max())));
}

Value maxsize_value(const LruCache& cache) { return cache.maxsize ? clamped(*cache.maxsize) : Value::none(); }

Value named_field(VM& vm, std::string_view name) { return Value::intern_string(vm.interns.intern(name)); }

}  // namespace

CallOutcome functools_cache(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature =
        NativeSignature::make("cache", ArgErrorStyle::Python, {P::positional("user_function", true)});
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    if (!(*bound)[0]) return std::unexpected(missing_argument_error(signature, 0));
    return new_wrapper(vm, std::nullopt, *(*bound)[0], false);
}

CallOutcome functools_lru_cache(VM& vm, ArgValues&& args) {
    using P = NativeParam;
    static const NativeSignature signature = NativeSignature::make(
        "lru_cache", ArgErrorStyle::Python, {P::positional("maxsize", false), P::positional("typed", false)});
    auto bound = bind_native_values(signature, std::move(args), vm);
    if (!bound) return std::unexpected(std::move(bound.error()));
    HeapGuard<Value> first((*bound)[0].value_or(Value::integer(kDefaultMaxsize)), vm.heap);
    HeapGuard<Value> second((*bound)[1].value_or(Value::boolean(false)), vm.heap);
    auto typed = truth(vm, second.get());
    if (!typed) return std::unexpected(std::move(typed.error()));
    if (std::optional<uint64_t> bound_size = int_bound(first.get()))
        return new_wrapper(vm, bound_size, Value::absent(), *typed);
    if (first.get().is_none()) return new_wrapper(vm, std::nullopt, Value::absent(), *typed);
    if (value_is_callable(vm, first.get())) return new_wrapper(vm, kDefaultMaxsize, first.take(), *typed);
    return std::unexpected(type_error("Expected first argument to be an integer, a callable, or None"));
}

CallOutcome call_lru_cache(VM& vm, const Value& wrapper, ArgValues&& args) {
    if (!cache_of(wrapper).wrapped.is_present()) return decorate(vm, wrapper, std::move(args));
    CallParts parts(vm.heap);
    {
        ArgValues::Sources sources = std::move(args).into_sources();
        for (const Value& v : sources.positional.remaining()) parts.positional.push_back(v);
        sources.positional.advance(sources.positional.size());
        KwargsIter keywords(std::move(sources.keywords));
        while (std::optional<std::pair<Value, Value>> kv = keywords.next()) parts.keywords.push_back(*kv);
    }
    for (const auto& kv : parts.keywords)
        if (!exactly(vm, kv.first, Type::Str)) return std::unexpected(type_error("keywords must be strings"));
    const LruCache& cache = cache_of(wrapper);
    if (cache.maxsize && *cache.maxsize == 0) {
        ++cache_of(wrapper).misses;
        return start_miss(vm, wrapper, Value::none(), parts);
    }
    HeapGuard<Value> key(call_key(vm, parts, cache.typed), vm.heap);
    auto hash = key_hash(vm, key.get());
    if (!hash) return std::unexpected(std::move(hash.error()));
    ProbeResult found = table_probe(cache_of(wrapper).cache, key.get(), *hash, vm);
    if (!found) return std::unexpected(std::move(found.error()));
    LruCache& now = cache_of(wrapper);
    if (*found) {
        LruEntry& entry = now.cache.live_entry(**found);
        ++now.hits;
        if (now.maxsize) entry.stamp = ++now.clock;
        return CallResult(clone_value(entry.value, vm.heap));
    }
    ++now.misses;
    return start_miss(vm, wrapper, key.take(), parts);
}

std::expected<void, RunError> lru_cache_store(VM& vm, const Value& wrapper, Value key, Value result) {
    HeapGuard<Value> k(key, vm.heap);
    HeapGuard<Value> r(result, vm.heap);
    {
        const LruCache& cache = cache_of(wrapper);
        if (cache.maxsize && *cache.maxsize == 0) return {};
    }
    auto hash = key_hash(vm, key);
    if (!hash) return std::unexpected(std::move(hash.error()));
    ProbeResult found = table_probe(cache_of(wrapper).cache, key, *hash, vm);
    if (!found) return std::unexpected(std::move(found.error()));
    LruCache& cache = cache_of(wrapper);
    if (*found) {
        // A nested call stored the key meanwhile: an unbounded cache takes the newer result.
        if (!cache.maxsize) {
            LruEntry& entry = cache.cache.live_entry(**found);
            vm.heap.release(std::exchange(entry.value, r.take()));
        }
        return {};
    }
    if (auto violation = table_insert_check(vm.heap.tracker(), cache.cache.growth_estimate()))
        return std::unexpected(resource_error_into_exception(*violation));
    if (cache.maxsize && cache.cache.live_count() >= *cache.maxsize && !cache.cache.entries.empty()) {
        std::optional<uint64_t> oldest;
        for (uint64_t i = 0; i < cache.cache.entries.size(); ++i) {
            const LruEntry& e = cache.cache.entries[i];
            if (e.removed()) continue;
            if (!oldest || e.stamp < cache.cache.entries[*oldest].stamp) oldest = i;
        }
        if (!oldest) platform::panic("oldest entry is in the cache");
        const LruEntry evicted = cache.cache.remove_at(*oldest);
        vm.heap.release(evicted.key);
        vm.heap.release(evicted.value);
    }
    const uint64_t stamp = ++cache.clock;
    cache.cache.push_new(LruEntry{{k.take(), r.take(), *hash}, stamp});
    return {};
}

CallOutcome lru_cache_method(VM& vm, const Value& wrapper, const StrKey& name, ArgValues&& args) {
    const std::string_view text = name.as_str(vm.interns);
    auto no_args = [&](std::string_view method) -> std::expected<void, RunError> {
        return std::move(args).check_no_args(method, vm.heap);
    };
    if (text == "cache_info") {
        if (auto checked = no_args("_lru_cache_wrapper.cache_info"); !checked) return std::unexpected(std::move(checked.error()));
        const LruCache& c = cache_of(wrapper);
        std::vector<StringId> names = {vm.interns.intern("hits"), vm.interns.intern("misses"), vm.interns.intern("maxsize"),
                                       vm.interns.intern("currsize")};
        std::vector<Value> items = {clamped(c.hits), clamped(c.misses), maxsize_value(c), clamped(c.cache.live_count())};
        return CallResult(vm.heap.allocate_value(
            NamedTuple::from_parts(RcStr("CacheInfo"), std::move(names), std::move(items), vm.heap)));
    }
    if (text == "cache_clear") {
        if (auto checked = no_args("_lru_cache_wrapper.cache_clear"); !checked) return std::unexpected(std::move(checked.error()));
        LruCache& c = cache_of(wrapper);
        std::vector<LruEntry> entries = c.cache.take_entries();
        c.hits = 0;
        c.misses = 0;
        for (const LruEntry& e : entries) {
            if (e.removed()) continue;
            vm.heap.release(e.key);
            vm.heap.release(e.value);
        }
        return CallResult(Value::none());
    }
    if (text == "cache_parameters") {
        if (auto checked = no_args("_lru_cache_wrapper.cache_parameters"); !checked)
            return std::unexpected(std::move(checked.error()));
        const LruCache& c = cache_of(wrapper);
        std::vector<ValuePair> pairs = {{named_field(vm, "maxsize"), maxsize_value(c)},
                                        {named_field(vm, "typed"), Value::boolean(c.typed)}};
        auto dict = dict_from_pairs(std::move(pairs), vm);
        if (!dict) return std::unexpected(std::move(dict.error()));
        return CallResult(vm.heap.allocate_value(std::move(*dict)));
    }
    if (text == "__wrapped__" && cache_of(wrapper).wrapped.is_present()) {
        HeapGuard<Value> function(clone_value(cache_of(wrapper).wrapped, vm.heap), vm.heap);
        return call_value(vm, function.get(), std::move(args));
    }
    drop_with_heap(std::move(args), vm.heap);
    return std::unexpected(attribute_error_no_attribute(kWrapperType, text));
}

std::optional<Value> lru_cache_getattr(VM& vm, const Value& wrapper, std::string_view name) {
    const LruCache& c = cache_of(wrapper);
    if (name == "__wrapped__" && c.wrapped.is_present()) return clone_value(c.wrapped, vm.heap);
    return std::nullopt;
}

}  // namespace orvik
