#include "orvik/containers/hashing.h"
#include "orvik/containers/bits_keys.h"

#include "orvik/types/os.h"
#include "orvik/types/iterator_kinds.h"

#include <array>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "orvik/args/arg_values.h"
#include "orvik/bytecode/vm/dunder.h"
#include "orvik/bytecode/vm/vm.h"
#include "orvik/containers/nesting.h"
#include "orvik/errors/exception_private.h"
#include "orvik/heap/heap.h"
#include "orvik/heap/heap_data.h"
#include "orvik/intern/interns.h"
#include "orvik/intern/storage.h"
#include "orvik/objects/generic_alias.h"
#include "orvik/objects/union.h"
#include "orvik/runtime/identity.h"
#include "orvik/runtime/runtime_routines.h"
#include "orvik/types/str_value.h"
#include "orvik/modules/datetime/datetime_module.h"
#include "orvik/modules/decimal/decimal_py.h"
#include "orvik/value/value_hash.h"
#include "orvik/value/value_view.h"
#include "orvik/types/class.h"
#include "orvik_hash/siphash.h"

namespace orvik {

namespace {

using hash::SipHasher13;

uint64_t never_zero(uint64_t h) { return h == 0 ? 1 : h; }

// The stored form of a Python-level hash.
uint64_t stored(int64_t python_hash) {
    if (python_hash == -1) python_hash = -2;
    return never_zero(~static_cast<uint64_t>(python_hash));
}

// The immediates' hashes, in stored form.
uint64_t immediate_hash(const Value& v, const Interns& interns) {
    switch (v.kind()) {
        case ValueKind::Bool: return int_hash(v.as_bool() ? 1 : 0);
        case ValueKind::Int: return int_hash(v.as_int());
        case ValueKind::Float: return float_hash(v.as_float());
        case ValueKind::InternString: return interned_str_hash(v.string_id(), interns);
        case ValueKind::InlineString: return inline_string_hash(v);
        case ValueKind::InternBytes: return interns.get_bytes(v.bytes_id()).hash;
        case ValueKind::InternLongInt: return stored(static_cast<int64_t>(interns.get_long_int(v.long_int_id()).hash));
        default: {
            // Singletons, builtins, functions, markers: by their bits.
            uint64_t words[2];
            std::memcpy(words, &v, sizeof(words));
            return never_zero(hash_word(words[0] ^ (words[1] * 0x9E3779B97F4A7C15ULL)));
        }
    }
}

std::optional<uint64_t> heap_plain_hash(HeapEntry* e, const Value& v, Heap& heap, const Interns& interns) {
    switch (e->kind()) {
        case HeapKind::Str: {
            Str& s = e->data<Str>();
            if (s.hash == 0) s.hash = string_hash(s.text);
            return s.hash;
        }
        case HeapKind::Bytes: {
            Bytes& b = e->data<Bytes>();
            if (b.hash == 0) b.hash = bytes_entry_hash(b.bytes);
            return b.hash;
        }
        case HeapKind::LongInt: return stored(static_cast<int64_t>(long_int_hash(e->data<LongInt>().value)));
        case HeapKind::Date:
        case HeapKind::DateTime:
        case HeapKind::Time:
        case HeapKind::TimeDelta:
        case HeapKind::TimeZone: return stored(datetime_hash(heap, e));
        default: (void)v; (void)heap; (void)interns; return std::nullopt;
    }
}

// The SipHash of the Python-level hashes of `items` (a tuple, a named tuple).
HashOutcome items_hash(std::span<const Value> items, VM& vm) {
    auto guard = enter_nesting_level(vm);
    if (!guard) return std::unexpected(std::move(guard.error()));
    SipHasher13 hasher;
    for (size_t i = 0; i < items.size(); ++i) {
        if ((i & 63) == 63) {
            if (auto violation = vm.heap.tracker().check_time()) {
                return std::unexpected(resource_error_into_exception(*violation));
            }
        }
        HashOutcome h = hash_of(items[i], vm);
        if (!h) return h;
        if (!*h) {
            // An unhashable item makes the tuple unhashable, naming the item's type.
            return std::unexpected(RunError::exc(
                ExcType::TypeError, fmt::format("unhashable type: '{}'", type_name_text(items[i], vm.heap, vm.interns))));
        }
        hasher.write_u64(~**h);
    }
    return never_zero(~hasher.finish());
}

// A frozenset's hash, independent of the order of its elements.
// The complement of the XOR of the elements' stored hashes (1 where that is 0), computed once and
// kept in the frozenset; the time limit is checked every 64 elements.
HashOutcome frozenset_hash(FrozenSet& set, VM& vm) {
    if (set.hash != 0) return set.hash;
    uint64_t x = 0;
    uint64_t combined = 0;
    for (const SetEntry& e : set.table.entries) {
        if (e.removed()) continue;
        x ^= e.hash;
        if ((++combined & 63) == 63) {
            if (auto violation = vm.heap.tracker().check_time())
                return std::unexpected(resource_error_into_exception(*violation));
        }
    }
    set.hash = never_zero(~x);
    return set.hash;
}

HashOutcome instance_hash(const Value& v, VM& vm) {
    const HeapId cls = v.entry()->data<Instance>().class_id;
    std::optional<Value> attr = lookup_class_attr(vm.heap, vm.interns, cls, "__hash__");
    if (attr) {
        if (attr->is_none()) return std::nullopt;
        DunderResult r = call_instance_dunder(vm, v, "__hash__", ArgValues());
        if (!r) return std::unexpected(std::move(r.error()));
        if (!*r) return std::nullopt;
        const Value result = **r;
        if (result.is_int()) return stored(result.as_int());
        if (result.is(ValueKind::Bool)) return stored(result.as_bool() ? 1 : 0);
        if (auto h = plain_hash(result, vm.heap, vm.interns); h && (result.is(ValueKind::InternLongInt) ||
                                                                  (result.is_ref() && result.entry()->kind() == HeapKind::LongInt))) {
            vm.heap.release(result);
            return *h;
        }
        RunError error = RunError::exc(ExcType::TypeError, fmt::format("__hash__ method should return an integer, not {}",
                                                                       type_name_text(result, vm.heap, vm.interns)));
        vm.heap.release(result);
        return std::unexpected(std::move(error));
    }
    // A class that defines `__eq__` without `__hash__` is unhashable.
    if (lookup_class_attr(vm.heap, vm.interns, cls, "__eq__")) return std::nullopt;
    return identity_hash(v.heap_id());
}

}  // namespace

thread_local constinit std::array<InlineStrHashSlot, 256> inline_str_hash_cache{};

uint64_t inline_string_hash_fill(const Value& v, InlineStrHashSlot& slot) {
    const uint64_t h = string_hash(v.inline_text());
    uint64_t words[2];
    std::memcpy(words, &v, sizeof(words));
    slot = InlineStrHashSlot{words[0], words[1], h};
    return h;
}


std::expected<NestingGuard, RunError> enter_nesting_level(VM& vm) {
    if (vm.depth >= vm.recursion_limit()) {
        return std::unexpected(resource_error_into_exception(ResourceError{ResourceError::Recursion{}}));
    }
    return NestingGuard(vm);
}

std::optional<uint64_t> plain_hash(const Value& v, Heap& heap, const Interns& interns) {
    if (v.is_ref()) return heap_plain_hash(v.entry(), v, heap, interns);
    return immediate_hash(v, interns);
}

HashOutcome hash_of(const Value& v, VM& vm) {
    if (!v.is_ref()) return immediate_hash(v, vm.interns);
    HeapEntry* e = v.entry();
    if (auto h = heap_plain_hash(e, v, vm.heap, vm.interns)) return *h;
    // Iterators have no hash.
    if (is_builtin_iterator_kind(e->kind())) return std::nullopt;
    switch (e->kind()) {
        case HeapKind::Tuple: {
            HeapView guard = vm.heap.view(v);
            return items_hash(e->data<Tuple>().items(), vm);
        }
        case HeapKind::NamedTuple: {
            HeapView guard = vm.heap.view(v);
            return items_hash(e->data<NamedTuple>().items, vm);
        }
        case HeapKind::FrozenSet: return frozenset_hash(e->data<FrozenSet>(), vm);
        case HeapKind::Range: {
            const Range& r = e->data<Range>();
            SipHasher13 hasher;
            hasher.write_u64(static_cast<uint64_t>(r.start));
            hasher.write_u64(static_cast<uint64_t>(r.stop));
            hasher.write_u64(static_cast<uint64_t>(r.step));
            return never_zero(~hasher.finish());
        }
        case HeapKind::Slice: {
            // Each bound as a presence word, then its value when present.
            const Slice& s = e->data<Slice>();
            SipHasher13 hasher;
            for (const std::optional<int64_t>& bound : {s.start, s.stop, s.step}) {
                hasher.write_u64(bound ? 1 : 0);
                if (bound) hasher.write_u64(static_cast<uint64_t>(*bound));
            }
            return never_zero(~hasher.finish());
        }
        case HeapKind::Complex: {
            const Complex& c = e->data<Complex>();
            const int64_t re = static_cast<int64_t>(~float_hash(c.real));
            const int64_t im = static_cast<int64_t>(~float_hash(c.imag));
            return stored(static_cast<int64_t>(static_cast<uint64_t>(re) + 1000003ULL * static_cast<uint64_t>(im)));
        }
        case HeapKind::Path: return string_hash(e->data<Path>().text.view());
        case HeapKind::Decimal: {
            std::expected<uint64_t, RunError> h = decimal_hash(e->data<Decimal>(), v.heap_id());
            if (!h) return std::unexpected(std::move(h.error()));
            return *h;
        }
        case HeapKind::Instance: return instance_hash(v, vm);
        case HeapKind::HostClassType: {
            // The class's identity as the bytes hash reads 16 bytes: their length, then them.
            SipHasher13 hasher;
            hasher.write_u64(16);
            hasher.write(std::span<const uint8_t>(e->data<HostClassType>().identity));
            return stored(static_cast<int64_t>(hasher.finish()));
        }
        case HeapKind::Union: return union_hash(vm, v);
        case HeapKind::GenericAlias: return generic_alias_hash(vm, v);
        // Mutable kinds, iterators and the other kinds without a hash.
        case HeapKind::List:
        case HeapKind::Deque:
        case HeapKind::Dict:
        case HeapKind::DictKeysView:
        case HeapKind::DictItemsView:
        case HeapKind::DictValuesView:
        case HeapKind::Set:
        case HeapKind::Exception:
        case HeapKind::HostClass:
        case HeapKind::Coroutine:
        case HeapKind::WaitFuture:
        case HeapKind::OpenFile:
        case HeapKind::RePattern:
        case HeapKind::ReMatch:
        case HeapKind::Itertools:
        case HeapKind::DecimalSignalDict: return std::nullopt;
        default:
            // Every other kind hashes by its identity until its type brings a value hash.
            return identity_hash(v.heap_id());
    }
}

std::expected<uint64_t, RunError> py_hash_checked(const Value& v, VM& vm, HashUse use) {
    // The commonest keys first, without the general outcome.
    if (v.is_int()) return int_hash(v.as_int());
    if (v.is_inline_string()) return inline_string_hash(v);
    HashOutcome h = hash_of(v, vm);
    auto builder = [&](std::string_view detail) {
        const std::string type_name = type_name_text(v, vm.heap, vm.interns);
        return use == HashUse::DictKey ? type_error_dict_key(type_name, detail)
                                       : type_error_set_element(type_name, detail);
    };
    if (h) {
        if (*h) return **h;
        const std::string type_name = type_name_text(v, vm.heap, vm.interns);
        return std::unexpected(builder(fmt::format("unhashable type: '{}'", type_name)));
    }
    if (h.error().is_catchable() && h.error().exc_type() == ExcType::TypeError) {
        const std::string detail = h.error().message().value_or("");
        return std::unexpected(builder(detail));
    }
    return std::unexpected(std::move(h.error()));
}

}  // namespace orvik
