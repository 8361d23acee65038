#include "orvik/heap/load.h"

#include <algorithm>

#include <fmt/format.h>

#include "orvik/heap/heap_data.h"

namespace orvik {

namespace {
constexpr uint64_t kPreparedSlotBytes = 1u << 20;
}

HeapLoader::HeapLoader(ResourceTracker tracker, uint64_t announced_slots) : heap_(std::move(tracker)) {
    const uint64_t prepared = std::min<uint64_t>(announced_slots, kPreparedSlotBytes / sizeof(HeapEntry));
    heap_.entries_ = StableHeap<HeapEntry>::with_capacity(prepared);
}

void HeapLoader::push_vacant() {
    StableHeap<HeapEntry>::Slot s = heap_.entries_.append_slot();
    HeapId::from_index(s.id);
    HeapEntry* e = ::new (static_cast<void*>(s.storage)) HeapEntry;
    e->refcount = 0;
    e->readers = 0;
    e->id = static_cast<uint32_t>(s.id);
    e->kind_byte = kVacantKind;
    e->colour_byte = 0;
    e->rule = 0;
    e->slot_flags = 0;
}

std::expected<HeapIndexes, std::string> rebuild_heap_indexes(const StableHeap<HeapEntry>& slots) {
    HeapIndexes ix;
    for (uint64_t i = 0; i < slots.count(); ++i) {
        HeapEntry& e = *slots.slot_ptr(i);
        if (e.vacant()) continue;
        if (e.colour() == GcColour::Gray || e.colour() == GcColour::White)
            return std::unexpected(std::string("snapshot contains a transient GC color"));
        switch (e.kind()) {
            case HeapKind::HostClassType:
                ix.class_types[e.data<HostClassType>().identity] = e.heap_id();
                break;
            case HeapKind::Class:
                if (const auto& ident = e.data<Class>().identity) ix.identities[*ident] = e.heap_id();
                break;
            case HeapKind::Instance:
                if (const auto& ident = e.data<Instance>().identity) ix.identities[*ident] = e.heap_id();
                break;
            case HeapKind::ExtFunction: {
                const ExtFunction& f = e.data<ExtFunction>();
                auto it = ix.functions.find(f.name);
                if (it == ix.functions.end()) it = ix.functions.emplace(f.name, std::array<std::optional<HeapId>, 2>{}).first;
                it->second[f.flag & 1] = e.heap_id();
                break;
            }
            default:
                break;
        }
    }
    return ix;
}

std::expected<Heap, std::string> HeapLoader::finish(uint64_t saved_purple_count, uint32_t allocations_since_gc,
                                                    std::optional<HeapId> timezone_utc,
                                                    DecimalContexts decimal_contexts) {
    (void)saved_purple_count;
    StableHeap<HeapEntry>& slots = heap_.entries_;
    auto indexes = rebuild_heap_indexes(slots);
    if (!indexes) return std::unexpected(indexes.error());

    const uint64_t n = slots.count();
    auto live = [&](uint64_t id) { return id < n && !slots.slot_ptr(id)->vacant(); };
    const std::string dangling = "snapshot refers to a heap entry that does not exist";

    // Free list in ascending order (so the first reused id is the highest vacant one), the
    // purple candidates, and the entry pointers of every `Ref`.
    std::vector<uint64_t> free;
    uint64_t purple = 0;
    bool ok = true;
    struct Fixup {
        StableHeap<HeapEntry>* slots;
        decltype(live)* is_live;
        bool* ok;
        void value(Value& v) {
            if (!(*is_live)(v.heap_id().index())) {
                *ok = false;
                return;
            }
            v.set_entry(slots->slot_ptr(v.heap_id().index()));
        }
        void id(HeapId h) {
            if (!(*is_live)(h.index())) *ok = false;
        }
    } fix{&slots, &live, &ok};
    for (uint64_t i = 0; i < n; ++i) {
        HeapEntry& e = *slots.slot_ptr(i);
        if (e.vacant()) {
            free.push_back(i);
            continue;
        }
        visit_entry_refs(e, fix);
        if (!ok) return std::unexpected(dangling);
        if (e.colour() == GcColour::Purple) {
            ++purple;
            heap_.purple_buffer_.push_back(e.id);
            e.slot_flags |= kInPurpleBuffer;
        }
    }
    if (timezone_utc && !live(timezone_utc->index())) return std::unexpected(dangling);
    for (const auto& ctx : decimal_contexts)
        if (ctx && !live(ctx->index())) return std::unexpected(dangling);

    slots.set_free_ids(std::move(free));
    heap_.purple_count_ = purple;
    heap_.purple_compact_at_ = std::max<size_t>(1024, 2 * heap_.purple_buffer_.size());
    heap_.allocations_since_gc_ = allocations_since_gc;
    heap_.timezone_utc_ = timezone_utc;
    heap_.decimal_contexts_ = decimal_contexts;
    heap_.function_index_ = std::move(indexes->functions);
    heap_.identity_index_ = std::move(indexes->identities);
    heap_.class_type_index_ = std::move(indexes->class_types);
    return std::move(heap_);
}

}  // namespace orvik
