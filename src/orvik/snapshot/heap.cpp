#include "orvik/snapshot/heap.h"

#include <fmt/format.h>

#include <memory>
#include <set>

#include "orvik/bytecode/function_record.h"
#include "orvik/containers/hashing.h"
#include "orvik/heap/heap_data.h"
#include "orvik/heap/load.h"
#include "orvik/intern/interns.h"
#include "orvik/snapshot/carriers.h"
#include "orvik/snapshot/module_kinds.h"
#include "orvik/snapshot/heap_kinds.h"
#include "orvik/snapshot/module_kinds.h"
#include "orvik/snapshot/names.h"
#include "orvik/snapshot/primitives.h"
#include "orvik/snapshot/values.h"
#include "orvik_cbor/records.h"

namespace orvik::snapshot {

using cbor::DecodeResult;
using cbor::Decoder;
using cbor::Encoder;
using cbor::NameTable;

namespace {

constexpr cbor::Field kLimitsFields[] = {
    {"max_feed_duration", cbor::Presence::MayBeMissing}, {"max_turn_duration", cbor::Presence::MayBeMissing},
    {"max_memory", cbor::Presence::MayBeMissing},        {"gc_interval", cbor::Presence::MayBeMissing},
    {"max_recursion_depth"},                             {"max_suspensions"},
    {"max_total_sleep", cbor::Presence::MayBeMissing},
};
constexpr cbor::Field kTrackerFields[] = {
    {"execution_clock", cbor::Presence::MayBeMissing},
    {"limits"},
    {"total_execution_time"},
    {"feed_execution_time"},
    {"recursion_limit_override", cbor::Presence::MayBeMissing},
};
constexpr cbor::Field kHeapFields[] = {
    {"entries"},
    {"tracker"},
    {"purple_count"},
    {"allocations_since_gc"},
    {"timezone_utc", cbor::Presence::MayBeMissing},
    {"decimal_contexts", cbor::Presence::MayBeMissing},
};
constexpr cbor::Field kEntryFields[] = {{"R"}, {"D"}, {"C"}};

void write_opt_duration(Encoder& out, std::string_view key, const std::optional<Duration>& d) {
    out.write_text(key);
    if (d)
        write_duration(out, *d);
    else
        out.write_null();
}

DecodeResult<uint32_t> heap_id_of(uint64_t id) {
    if (id > HeapId::MAX_VALUE)
        return std::unexpected(cbor::invalid_value(cbor::unsigned_words(id), "a heap id of at most 4294967295"));
    return static_cast<uint32_t>(id);
}

struct PendingEntry {
    uint64_t refcount = 0;
    std::unique_ptr<PendingPayload> payload;
    uint8_t colour = 0;
};

// One slot: null (free), or {"R", "D", "C"}. Transient colours are refused by the loader.
DecodeResult<void> read_slot(SnapshotDecoder& in, HeapLoader& loader) {
    if (in.at_end()) return std::unexpected(cbor::DecodeError::end_of_input());
    if (in.consume_null()) {
        loader.push_vacant();
        return {};
    }
    PendingEntry e;
    in.current_slot = static_cast<uint32_t>(loader.slot_count());
    auto seen = cbor::read_record(in, kEntryFields, [&](size_t field) -> DecodeResult<void> {
        if (field == 0) return store(in.read_u64(), e.refcount);
        if (field == 1) return store(read_heap_data(in), e.payload);
        return store(read_cycle_colour(in), e.colour);
    });
    if (!seen) return std::unexpected(seen.error());
    if (e.refcount == 0)
        return std::unexpected(cbor::error_message(fmt::format("snapshot heap entry {} has a count of 0", loader.slot_count())));
    e.payload->push(loader, e.refcount, e.colour);
    return {};
}

bool is_ascii_text(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

DecodeResult<void> check_claims(const SnapshotDecoder& in, const StableHeap<HeapEntry>& slots) {
    const NameTable& names = heap_kind_names();
    for (const KindClaim& c : in.claims) {
        if (c.target >= slots.count() || slots.slot_ptr(c.target)->vacant())
            return std::unexpected(cbor::error_message(fmt::format(
                "snapshot heap entry {} refers to heap entry {}, which does not exist", c.holder, c.target)));
        const uint8_t kind = static_cast<uint8_t>(slots.slot_ptr(c.target)->kind());
        bool ok = false;
        std::string expected;
        for (uint8_t i = 0; i < c.count; ++i) {
            ok |= c.kinds[i] == kind;
            expected += fmt::format("{}`{}`", i ? " or " : "", names[c.kinds[i]]);
        }
        if (!ok)
            return std::unexpected(cbor::error_message(fmt::format(
                "snapshot heap entry {} names entry {} of kind `{}` where {} is required", c.holder, c.target, names[kind], expected)));
    }
    return {};
}

// A class's method resolution order is not counted: the classes it names are kept alive by its
// bases. So each class in it must be one of the class's ancestors through its bases.
DecodeResult<void> check_class_orders(const StableHeap<HeapEntry>& slots) {
    std::vector<uint32_t> stack;
    std::set<uint32_t> ancestors;
    for (uint64_t i = 0; i < slots.count(); ++i) {
        HeapEntry& e = *slots.slot_ptr(i);
        if (e.vacant() || e.kind() != HeapKind::Class || e.data<Class>().mro.empty()) continue;
        ancestors.clear();
        stack.assign(1, static_cast<uint32_t>(i));
        while (!stack.empty()) {
            HeapEntry& c = *slots.slot_ptr(stack.back());
            stack.pop_back();
            if (c.kind() != HeapKind::Class) continue;
            for (const Value& b : c.data<Class>().bases)
                if (b.is_ref() && ancestors.insert(b.heap_id().value).second) stack.push_back(b.heap_id().value);
        }
        for (const TypeRef& t : e.data<Class>().mro)
            if (t.is_class() && !ancestors.contains(t.class_id.value))
                return std::unexpected(cbor::error_message(fmt::format(
                    "snapshot heap entry {} has entry {} in its method resolution order but not among its bases", i,
                    t.class_id.value)));
    }
    return {};
}

// The identity indexes keep one entry per identity (and per external function name and flag): two
// objects under one are refused.
DecodeResult<void> check_identities(const StableHeap<HeapEntry>& slots) {
    std::set<HostIdentity> objects, types;
    std::set<std::pair<std::string_view, uint8_t>> functions;
    for (uint64_t i = 0; i < slots.count(); ++i) {
        HeapEntry& e = *slots.slot_ptr(i);
        if (e.vacant()) continue;
        bool fresh = true;
        switch (e.kind()) {
            case HeapKind::Class:
                if (const auto& id = e.data<Class>().identity) fresh = objects.insert(*id).second;
                break;
            case HeapKind::Instance:
                if (const auto& id = e.data<Instance>().identity) fresh = objects.insert(*id).second;
                break;
            case HeapKind::HostClassType: fresh = types.insert(e.data<HostClassType>().identity).second; break;
            case HeapKind::ExtFunction: {
                const ExtFunction& f = e.data<ExtFunction>();
                fresh = functions.emplace(f.name.view(), f.flag).second;
                break;
            }
            default: break;
        }
        if (!fresh)
            return std::unexpected(cbor::error_message(fmt::format("snapshot heap entry {} repeats another object's identity", i)));
    }
    return {};
}

// The stored hash of every key the loader can hash itself (one hashed without running code) is
// replaced by the hash this build computes, and the index of a table that changed is rebuilt: a
// stored hash is never trusted, since one that differs leaves an entry no lookup finds.
std::vector<DictEntry>& table_entries(DictStorage& t) { return t.entries; }
std::vector<SetEntry>& table_entries(SetStorage& t) { return t.entries; }
std::vector<LruEntry>& table_entries(LruStorage& t) { return t.entries; }
std::span<DictEntry> table_entries(AttrTable& t) { return t.entries(); }

template <class Table, class KeyOf>
void rehash_table(Table& table, Heap& heap, const Interns& interns, KeyOf key_of) {
    bool changed = false;
    for (auto& e : table_entries(table)) {
        if (e.removed()) continue;
        const std::optional<uint64_t> h = plain_hash(key_of(e), heap, interns);
        if (h && *h != e.hash) {
            e.hash = *h;
            changed = true;
        }
    }
    if (changed) table.rebuild_index();
}

void rehash_tables(Heap& heap, const Interns& interns) {
    const auto& slots = heap.entries();
    const auto dict_key = [](const DictEntry& e) -> const Value& { return e.key; };
    const auto set_value = [](const SetEntry& e) -> const Value& { return e.value; };
    const auto lru_key = [](const LruEntry& e) -> const Value& { return e.key; };
    for (uint64_t i = 0; i < slots.count(); ++i) {
        HeapEntry& e = *slots.slot_ptr(i);
        if (e.vacant()) continue;
        switch (e.kind()) {
            case HeapKind::Dict: rehash_table(e.data<Dict>().table, heap, interns, dict_key); break;
            case HeapKind::Set: rehash_table(e.data<Set>().table, heap, interns, set_value); break;
            case HeapKind::FrozenSet: rehash_table(e.data<FrozenSet>().table, heap, interns, set_value); break;
            case HeapKind::Instance: rehash_table(e.data<Instance>().attrs, heap, interns, dict_key); break;
            case HeapKind::Class: rehash_table(e.data<Class>().namespace_, heap, interns, dict_key); break;
            case HeapKind::HostClass: rehash_table(e.data<HostClass>().attrs, heap, interns, dict_key); break;
            case HeapKind::HostClassType: rehash_table(e.data<HostClassType>().attrs, heap, interns, dict_key); break;
            case HeapKind::Module: rehash_table(e.data<Module>().attrs, heap, interns, dict_key); break;
            case HeapKind::LruCache: rehash_table(e.data<LruCache>().cache, heap, interns, lru_key); break;
            default: break;
        }
    }
}

}  // namespace

void write_run_limits(Encoder& out, const TrackerLimits& limits) {
    out.write_map_header(7);
    write_opt_duration(out, "max_feed_duration", limits.max_feed_duration);
    write_opt_duration(out, "max_turn_duration", limits.max_turn_duration);
    write_key_opt_u64(out, "max_memory", limits.max_memory);
    write_key_opt_u64(out, "gc_interval", limits.gc_interval);
    write_key_u64(out, "max_recursion_depth", limits.max_recursion_depth);
    write_key_u64(out, "max_suspensions", limits.max_suspensions);
    write_opt_duration(out, "max_total_sleep", limits.max_total_sleep);
}

DecodeResult<TrackerLimits> read_run_limits(Decoder& in) {
    TrackerLimits l;
    auto seen = cbor::read_record(in, kLimitsFields, [&](size_t field) -> DecodeResult<void> {
        switch (field) {
            case 0: return store(read_opt_duration(in), l.max_feed_duration);
            case 1: return store(read_opt_duration(in), l.max_turn_duration);
            case 2: return store(read_opt_u64(in), l.max_memory);
            case 3: return store(read_opt_u64(in), l.gc_interval);
            case 4: return store(in.read_u64(), l.max_recursion_depth);
            case 5: return store(in.read_u64(), l.max_suspensions);
            default: return store(read_opt_duration(in), l.max_total_sleep);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    return l;
}

void write_resource_tracker(Encoder& out, const ResourceTracker& t) {
    out.write_map_header(5);
    write_key_text(out, "execution_clock", kExecutionClocks[static_cast<size_t>(t.execution_clock)]);
    write_key(out, "limits");
    write_run_limits(out, t.limits);
    write_key(out, "total_execution_time");
    write_duration(out, t.total_execution_time);
    write_key(out, "feed_execution_time");
    write_duration(out, t.feed_execution_time);
    write_key_opt_u64(out, "recursion_limit_override", t.recursion_limit_override);
}

DecodeResult<ResourceTracker> read_resource_tracker(Decoder& in) {
    ResourceTracker t;
    auto seen = cbor::read_record(in, kTrackerFields, [&](size_t field) -> DecodeResult<void> {
        switch (field) {
            case 0: {
                auto c = cbor::read_unit_variant(in, NameTable(kExecutionClocks));
                if (!c) return std::unexpected(c.error());
                t.execution_clock = static_cast<ExecutionClock>(*c);
                return {};
            }
            case 1: return store(read_run_limits(in), t.limits);
            case 2: return store(read_duration(in), t.total_execution_time);
            case 3: return store(read_duration(in), t.feed_execution_time);
            default: return store(read_opt_u64(in), t.recursion_limit_override);
        }
    });
    if (!seen) return std::unexpected(seen.error());
    // Totals that the next turn's sum would carry past 2^64 seconds are no real run's.
    constexpr uint64_t kMaxSeconds = uint64_t{1} << 62;
    if (t.total_execution_time.secs >= kMaxSeconds || t.feed_execution_time.secs >= kMaxSeconds)
        return std::unexpected(cbor::error_message("snapshot execution time is out of range"));
    return t;
}

DecodeResult<Heap> read_heap(SnapshotDecoder& in) {
    // The slots may come before the tracker: the loader starts with a default tracker and gets
    // the read one once the heap is complete.
    std::optional<HeapLoader> loader;
    ResourceTracker tracker;
    uint64_t purple_count = 0;
    uint32_t allocations = 0;
    std::optional<uint64_t> timezone;
    std::array<std::optional<uint64_t>, 4> decimal_contexts{};
    auto seen = cbor::read_record(in, kHeapFields, [&](size_t field) -> DecodeResult<void> {
        switch (field) {
            case 0: {
                const size_t start = in.position();
                auto header = in.read_array_header();
                if (!header) return std::unexpected(header.error());
                (void)start;
                loader.emplace(ResourceTracker{},
                               *header ? cbor::reservation(**header, sizeof(HeapEntry), in.remaining()) : 0);
                auto slot = [&]() -> DecodeResult<void> {
                    if (loader->slot_count() > HeapId::MAX_VALUE)
                        return std::unexpected(cbor::error_message("snapshot heap has more slots than heap ids"));
                    return read_slot(in, *loader);
                };
                if (*header) {
                    for (uint64_t i = 0; i < **header; ++i)
                        if (auto r = slot(); !r) return r;
                    return {};
                }
                for (;;) {
                    if (in.at_end()) return std::unexpected(cbor::DecodeError::end_of_input());
                    if (in.consume_break()) return {};
                    if (auto r = slot(); !r) return r;
                }
            }
            case 1: return store(read_resource_tracker(in), tracker);
            case 2: return store(in.read_u64(), purple_count);
            case 3: return store(in.read_u32(), allocations);
            case 4: return store(read_opt_u64(in), timezone);
            default: return store(read_decimal_contexts(in), decimal_contexts);
        }
    });
    if (!seen) return std::unexpected(seen.error());

    std::optional<HeapId> tz;
    if (timezone) {
        auto h = heap_id_of(*timezone);
        if (!h) return std::unexpected(h.error());
        tz = HeapId(*h);
    }
    DecimalContexts contexts;
    for (size_t i = 0; i < 4; ++i)
        if (decimal_contexts[i]) {
            auto h = heap_id_of(*decimal_contexts[i]);
            if (!h) return std::unexpected(h.error());
            contexts[i] = HeapId(*h);
        }
    // Every id a payload names must be a live entry of the kind its use requires, before any
    // reference is resolved; so must the cached objects.
    if (auto r = check_claims(in, loader->slots()); !r) return std::unexpected(r.error());
    auto cached = [&](std::optional<HeapId> id, HeapKind kind, std::string_view what) -> DecodeResult<void> {
        const auto& slots = loader->slots();
        if (!id) return {};
        if (id->index() >= slots.count() || slots.slot_ptr(id->index())->vacant())
            return std::unexpected(cbor::error_message("snapshot refers to a heap entry that does not exist"));
        const HeapKind found = slots.slot_ptr(id->index())->kind();
        if (found == kind) return {};
        const NameTable& names = heap_kind_names();
        return std::unexpected(cbor::error_message(fmt::format("snapshot heap's {} is entry {} of kind `{}` where `{}` is required", what,
                                                               id->value, names[static_cast<size_t>(found)],
                                                               names[static_cast<size_t>(kind)])));
    };
    if (auto r = cached(tz, HeapKind::TimeZone, "cached UTC timezone"); !r) return std::unexpected(r.error());
    for (const auto& ctx : contexts)
        if (auto r = cached(ctx, HeapKind::DecimalContext, "cached decimal context"); !r) return std::unexpected(r.error());
    auto heap = loader->finish(purple_count, allocations, tz, contexts);
    if (!heap) return std::unexpected(cbor::error_message(std::move(heap.error())));
    heap->tracker() = std::move(tracker);

    // The references the heap holds against the counts, then what each entry says of the
    // entries it names.
    auto problems = heap->audit();
    if (!problems.empty())
        return std::unexpected(cbor::error_message("snapshot heap is inconsistent: " + problems.front()));
    const auto& slots = heap->entries();
    for (uint64_t i = 0; i < slots.count(); ++i) {
        HeapEntry& e = *slots.slot_ptr(i);
        if (e.vacant()) continue;
        if (auto problem = check_loaded_entry(e, i, slots)) return std::unexpected(cbor::error_message(std::move(*problem)));
    }
    for (auto [slot, ascii] : in.string_iterator_ascii) {
        const StringIterator& it = slots.slot_ptr(slot)->data<StringIterator>();
        const std::string_view text = slots.slot_ptr(it.string.heap_id().index())->data<Str>().text;
        if (is_ascii_text(text) != ascii)
            return std::unexpected(cbor::error_message(fmt::format("snapshot heap entry {}: a string iterator has a wrong ASCII flag", slot)));
    }
    if (auto r = check_identities(slots); !r) return std::unexpected(r.error());
    if (auto r = check_class_orders(slots); !r) return std::unexpected(r.error());
    return std::move(*heap);
}

DecodeResult<void> check_heap_against_interns(Heap& heap, const Interns& interns) {
    const auto& slots = heap.entries();
    auto refuse = [](uint64_t i, std::string what) {
        return std::unexpected(cbor::error_message(fmt::format("snapshot heap entry {} {}", i, what)));
    };
    auto record = [&](FunctionId f) -> const FunctionRecord* {
        return f.index() < interns.function_count() ? &interns.get_function(f) : nullptr;
    };
    // A closure's own cells, then those its annotate function reads.
    auto closure_cells = [&](const FunctionRecord& r) -> size_t {
        const FunctionRecord* annotate = r.annotate ? record(*r.annotate) : nullptr;
        return r.free_var_slots.size() + (annotate ? annotate->free_var_slots.size() : 0);
    };
    for (uint64_t i = 0; i < slots.count(); ++i) {
        HeapEntry& e = *slots.slot_ptr(i);
        if (e.vacant()) continue;
        const FunctionRecord* r = nullptr;
        size_t defaults = 0;
        switch (e.kind()) {
            case HeapKind::Closure: {
                const Closure& c = e.data<Closure>();
                if (!(r = record(c.function))) return refuse(i, fmt::format("names function {}, which does not exist", c.function.value));
                if (c.cells.size() != closure_cells(*r))
                    return refuse(i, fmt::format("has {} cells for {} free variables", c.cells.size(), closure_cells(*r)));
                defaults = c.defaults.size();
                break;
            }
            case HeapKind::Function: {
                const Function& f = e.data<Function>();
                if (!(r = record(f.function))) return refuse(i, fmt::format("names function {}, which does not exist", f.function.value));
                if (closure_cells(*r) != 0)
                    return refuse(i, fmt::format("has no cells for {} free variables", closure_cells(*r)));
                defaults = f.defaults.size();
                break;
            }
            case HeapKind::Coroutine: {
                const Coroutine& c = e.data<Coroutine>();
                if (!(r = record(c.function))) return refuse(i, fmt::format("names function {}, which does not exist", c.function.value));
                if (c.state == Coroutine::State::New && c.namespace_.size() != r->namespace_size)
                    return refuse(i, fmt::format("holds {} local slots of the function's {}", c.namespace_.size(), r->namespace_size));
                continue;
            }
            case HeapKind::StringIterator: {
                const StringIterator& it = e.data<StringIterator>();
                if (!it.string.is(ValueKind::InternString) || it.string.string_id().value < 129) continue;
                if (it.string.string_id().value - 129 >= interns.string_count())
                    return refuse(i, fmt::format("names interned string {}, which does not exist", it.string.string_id().value));
                const std::string_view text = interns.get_str(it.string.string_id());
                if (it.position > text.size() ||
                    (it.position < text.size() && (static_cast<uint8_t>(text[it.position]) & 0xC0) == 0x80))
                    return refuse(i, "is a string iterator whose offset is not on a character boundary");
                continue;
            }
            default:
                if (auto problem = check_module_entry_against_interns(e, interns)) return refuse(i, std::move(*problem));
                continue;
        }
        if (defaults != r->default_count)
            return refuse(i, fmt::format("has {} defaults for the function's {}", defaults, r->default_count));
    }
    rehash_tables(heap, interns);
    return {};
}

DecodeResult<void> check_heap_counts(Heap& heap, std::span<const HeapId> outside) {
    const auto& slots = heap.entries();
    const uint64_t n = slots.count();
    std::vector<uint64_t> held(n, 0);
    struct Count {
        std::vector<uint64_t>* held;
        void value(const Value& v) { id(v.heap_id()); }
        void id(HeapId h) { ++(*held)[h.index()]; }
    } count{&held};
    for (uint64_t i = 0; i < n; ++i)
        if (HeapEntry& e = *slots.slot_ptr(i); !e.vacant()) visit_entry_refs(e, count);
    for (HeapId h : outside) {
        if (h.index() >= n || slots.slot_ptr(h.index())->vacant())
            return std::unexpected(cbor::error_message("snapshot refers to a heap entry that does not exist"));
        ++held[h.index()];
    }
    // Each cache slot owns one count of its object; the heap record's reader has checked them.
    if (auto tz = heap.timezone_utc_id()) ++held[tz->index()];
    for (const auto& ctx : heap.decimal_contexts())
        if (ctx) ++held[ctx->index()];
    for (uint64_t i = 0; i < n; ++i) {
        const HeapEntry& e = *slots.slot_ptr(i);
        if (!e.vacant() && e.refcount != held[i])
            return std::unexpected(cbor::error_message(
                fmt::format("snapshot heap entry {} has a count of {} but is held {} time(s)", i, e.refcount, held[i])));
    }
    return {};
}

std::expected<void, std::string> write_heap(Encoder& out, Heap& heap, const Interns* interns) {
    out.write_map_header(6);
    write_key(out, "entries");
    if (auto r = write_heap_entries(out, heap.entries(), interns); !r) return r;
    write_key(out, "tracker");
    write_resource_tracker(out, heap.tracker());
    write_key_u64(out, "purple_count", heap.purple_count());
    write_key_u64(out, "allocations_since_gc", heap.allocations_since_gc());
    write_key(out, "timezone_utc");
    if (auto tz = heap.timezone_utc_id())
        out.write_u64(tz->value);
    else
        out.write_null();
    write_key(out, "decimal_contexts");
    out.write_array_header(4);
    for (const auto& ctx : heap.decimal_contexts()) {
        if (ctx)
            out.write_u64(ctx->value);
        else
            out.write_null();
    }
    return {};
}

std::expected<void, std::string> write_heap_entries(Encoder& out, const StableHeap<HeapEntry>& slots, const Interns* interns) {
    out.write_array_header(slots.count());
    for (uint64_t i = 0; i < slots.count(); ++i) {
        HeapEntry& e = *slots.slot_ptr(i);
        if (e.vacant()) {
            out.write_null();
            continue;
        }
        out.write_map_header(3);
        write_key_u64(out, "R", e.refcount);
        write_key(out, "D");
        if (auto r = write_heap_data(out, e, slots, interns); !r)
            return std::unexpected(fmt::format("heap entry {}: {}", i, r.error()));
        write_key_text(out, "C", kGcColours[static_cast<size_t>(e.colour())]);
    }
    return {};
}

}  // namespace orvik::snapshot
