#include "orvik/snapshot/heap.h"

#include <fmt/format.h>

#include <variant>

#include "orvik/heap/heap_data.h"
#include "orvik/heap/load.h"
#include "orvik/snapshot/carriers.h"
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

template <class T>
DecodeResult<void> store(DecodeResult<T> r, T& into) {
    if (!r) return std::unexpected(r.error());
    into = std::move(*r);
    return {};
}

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
constexpr cbor::Field kViewFields[] = {{"dict_id"}};

void write_opt_duration(Encoder& out, std::string_view key, const std::optional<Duration>& d) {
    out.write_text(key);
    if (d)
        write_duration(out, *d);
    else
        out.write_null();
}

// The payloads read so far, kept until their entry's record is complete.
using Payload = std::variant<Str, Bytes, Dict, Set, FrozenSet, Cell, LongInt, DictKeysView, DictItemsView, DictValuesView>;

DecodeResult<uint32_t> heap_id_of(uint64_t id) {
    if (id > HeapId::MAX_VALUE)
        return std::unexpected(cbor::invalid_value(cbor::unsigned_words(id), "a heap id of at most 4294967295"));
    return static_cast<uint32_t>(id);
}

bool any_ref(const DictForm& d) {
    for (const DictEntryForm& e : d.entries)
        if (e.key.is_ref() || e.value.is_ref()) return true;
    return false;
}

DecodeResult<Dict> dict_of(DictForm form) {
    Dict d;
    // A deleted position holds nothing: `Undefined` key and value, hash 0.
    for (const DictEntryForm& e : form.entries)
        if (e.key.is_undefined() && (!e.value.is_undefined() || e.hash != 0))
            return std::unexpected(cbor::error_message("snapshot dict has a deleted entry that holds a value"));
    if (!form.contains_refs && any_ref(form))
        return std::unexpected(cbor::error_message("snapshot dict holds references but says it holds none"));
    d.contains_refs = form.contains_refs;
    if (form.kind != DictForm::Kind::Plain) {
        d.flavour = std::make_unique<DictFlavour>();
        d.flavour->kind = form.kind == DictForm::Kind::Counter ? DictFlavour::Kind::Counter : DictFlavour::Kind::DefaultFactory;
        d.flavour->default_factory = form.default_factory.value_or(Value::none());
    }
    d.table = DictStorage::with_capacity(form.entries.size());
    for (const DictEntryForm& e : form.entries) d.table.entries.push_back(DictEntry{e.key, e.value, e.hash});
    d.table.rebuild_index();
    return d;
}

DecodeResult<SetStorage> set_of(std::vector<HashedEntry> entries) {
    for (const HashedEntry& e : entries)
        if (e.value.is_undefined() && e.hash != 0)
            return std::unexpected(cbor::error_message("snapshot set has a deleted entry that holds a hash"));
    SetStorage s = SetStorage::with_capacity(entries.size());
    for (const HashedEntry& e : entries) s.entries.push_back(SetEntry{e.value, e.hash});
    s.rebuild_index();
    return s;
}

template <class View>
DecodeResult<Payload> read_view(SnapshotDecoder& in) {
    uint64_t id = 0;
    auto seen = cbor::read_record(in, kViewFields, [&](size_t) { return store(in.read_u64(), id); });
    if (!seen) return std::unexpected(seen.error());
    auto h = heap_id_of(id);
    if (!h) return std::unexpected(h.error());
    return Payload(View{HeapId(*h)});
}

// `HeapData`: the kind's name, then its payload.
DecodeResult<Payload> read_heap_data(SnapshotDecoder& in) {
    auto kind = cbor::read_variant(in, heap_kind_names());
    if (!kind) return std::unexpected(kind.error());
    switch (static_cast<HeapKind>(kind->index)) {
        case HeapKind::Str: {
            auto t = cbor::read_owned_text(in);
            if (!t) return std::unexpected(t.error());
            return Payload(Str{std::move(*t), 0});
        }
        case HeapKind::Bytes: {
            auto b = in.read_bytes();
            if (!b) return std::unexpected(b.error());
            return Payload(Bytes{std::string(b->begin(), b->end()), 0});
        }
        case HeapKind::Dict: {
            auto form = read_dict(in);
            if (!form) return std::unexpected(form.error());
            auto d = dict_of(std::move(*form));
            if (!d) return std::unexpected(d.error());
            return Payload(std::move(*d));
        }
        case HeapKind::Set:
        case HeapKind::FrozenSet: {
            auto entries = read_hashed_entries(in);
            if (!entries) return std::unexpected(entries.error());
            auto s = set_of(std::move(*entries));
            if (!s) return std::unexpected(s.error());
            if (static_cast<HeapKind>(kind->index) == HeapKind::Set) return Payload(Set{std::move(*s)});
            return Payload(FrozenSet{std::move(*s)});
        }
        case HeapKind::Cell: {
            auto v = read_value(in);
            if (!v) return std::unexpected(v.error());
            return Payload(Cell{*v});
        }
        case HeapKind::LongInt: {
            auto v = read_big_int(in);
            if (!v) return std::unexpected(v.error());
            // A value that fits 64 bits is an `Int`, never a heap big integer.
            if (mpz_fits_slong_p(v->raw()))
                return std::unexpected(cbor::error_message("snapshot big integer fits a 64-bit integer"));
            return Payload(LongInt{std::move(*v)});
        }
        case HeapKind::DictKeysView: return read_view<DictKeysView>(in);
        case HeapKind::DictItemsView: return read_view<DictItemsView>(in);
        case HeapKind::DictValuesView: return read_view<DictValuesView>(in);
        default:
            // The other kinds' payload forms are not read by this build yet.
            return std::unexpected(cbor::error_message(
                fmt::format("heap objects of kind `{}` are not restored by this build yet", heap_kind_names()[kind->index])));
    }
}

struct PendingEntry {
    uint64_t refcount = 0;
    Payload payload;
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
    auto seen = cbor::read_record(in, kEntryFields, [&](size_t field) -> DecodeResult<void> {
        if (field == 0) return store(in.read_u64(), e.refcount);
        if (field == 1) return store(read_heap_data(in), e.payload);
        return store(read_cycle_colour(in), e.colour);
    });
    if (!seen) return std::unexpected(seen.error());
    if (e.refcount == 0)
        return std::unexpected(cbor::error_message(fmt::format("snapshot heap entry {} has a count of 0", loader.slot_count())));
    std::visit([&](auto& payload) { loader.push_entry(e.refcount, 0, e.colour, std::move(payload)); }, e.payload);
    return {};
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
    auto heap = loader->finish(purple_count, allocations, tz, contexts);
    if (!heap) return std::unexpected(cbor::error_message(std::move(heap.error())));
    heap->tracker() = std::move(tracker);

    // The references the heap holds against the counts, and the kinds that ids must name.
    auto problems = heap->audit();
    if (!problems.empty())
        return std::unexpected(cbor::error_message("snapshot heap is inconsistent: " + problems.front()));
    const auto& slots = heap->entries();
    for (uint64_t i = 0; i < slots.count(); ++i) {
        HeapEntry& e = *slots.slot_ptr(i);
        if (e.vacant()) continue;
        HeapId source;
        switch (e.kind()) {
            case HeapKind::DictKeysView: source = e.data<DictKeysView>().source; break;
            case HeapKind::DictItemsView: source = e.data<DictItemsView>().source; break;
            case HeapKind::DictValuesView: source = e.data<DictValuesView>().source; break;
            default: continue;
        }
        if (slots.slot_ptr(source.index())->kind() != HeapKind::Dict)
            return std::unexpected(cbor::error_message(
                fmt::format("snapshot heap entry {} is a dict view of entry {}, which is no dict", i, source.index())));
    }
    return std::move(*heap);
}

}  // namespace orvik::snapshot
