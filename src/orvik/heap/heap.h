// The interpreter's object store: entries with reference counts on a stable slot arena, the
// cycle collector's state, the identity indexes the host bridge uses, and per-heap caches.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvik/heap/heap_entry.h"
#include "orvik/heap/stable_heap.h"
#include "orvik/runtime/resource.h"
#include "orvik/strings/rc_str.h"
#include "orvik/value/value.h"

namespace orvik {

class Heap;
using HostIdentity = std::array<uint8_t, 16>;

// The decimal module's cached context objects (default, basic, extended and one more slot);
// each slot owns one count of its object.
using DecimalContexts = std::array<std::optional<HeapId>, 4>;

// A borrowed view of an entry's data. While it lives the entry's reader count is raised: the
// entry cannot be freed, and the collector treats it as live.
class HeapView {
public:
    explicit HeapView(HeapEntry* e) : e_(e) { ++e_->readers; }
    HeapView(HeapView&& o) noexcept : e_(std::exchange(o.e_, nullptr)) {}
    HeapView(const HeapView&) = delete;
    HeapView& operator=(const HeapView&) = delete;
    HeapView& operator=(HeapView&&) = delete;
    ~HeapView() {
        if (e_) --e_->readers;
    }

    HeapKind kind() const { return e_->kind(); }
    HeapId id() const { return e_->heap_id(); }
    HeapEntry* entry() const { return e_; }
    template <class T>
    T& data() const {
        return e_->data<T>();
    }
    template <class T>
    T* data_if() const {
        return e_->data_if<T>();
    }
    // The payload of an object just allocated as a T; anything else is a broken invariant.
    template <class T>
    T& allocated() const {
        if (e_->kind() != T::kKind) [[unlikely]]
            ORVIK_UNREACHABLE("allocated payload has its registered type");
        return e_->data<T>();
    }

private:
    HeapEntry* e_;
};

class Heap {
public:
    explicit Heap(ResourceTracker tracker = ResourceTracker());
    Heap(Heap&&) noexcept;
    Heap& operator=(Heap&&) = delete;
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;
    // Every occupied slot's data is released directly, without reference counting.
    ~Heap();

    // ---- allocation -------------------------------------------------------------------------

    // Stores a payload in a new entry (count 1, no readers, black) and returns its id; the most
    // recently freed id is reused first.
    template <class T>
    HeapId allocate(T&& payload) {
        return allocate_entry(std::forward<T>(payload))->heap_id();
    }
    // The same, returning the `Ref` that owns the new entry's one count.
    template <class T>
    Value allocate_value(T&& payload) {
        return Value::ref(allocate_entry(std::forward<T>(payload)));
    }
    template <class T>
    HeapEntry* allocate_entry(T&& payload) {
        using U = std::remove_cvref_t<T>;
        StableHeap<HeapEntry>::Slot s = entries_.reserve_slot();
        if (!s.reused && s.id > HeapId::MAX_VALUE) [[unlikely]]
            HeapId::from_index(s.id);  // reports the overflow
        HeapEntry* e = s.storage;
        if (!s.reused) {
            ::new (static_cast<void*>(e)) HeapEntry;
            e->slot_flags = 0;
        }
        e->refcount = 1;
        e->readers = 0;
        e->id = static_cast<uint32_t>(s.id);
        e->kind_byte = static_cast<uint8_t>(U::kKind);
        e->colour_byte = static_cast<uint8_t>(GcColour::Black);
        e->rule = static_cast<uint8_t>(kind_info(U::kKind).candidate);
        e->construct_payload(std::forward<T>(payload));
        if (e->rule != 0 && (e->rule == 1 || per_object_candidate(*e))) count_candidate_allocation();
        return e;
    }

    // ---- reference counts -------------------------------------------------------------------

    // One more count on an id ("StableHeap::get - HeapId(n) out of bounds",
    // "HeapEntries::get - data already freed"). The colour is not changed.
    void inc_ref(HeapId id) {
        HeapEntry& e = get_entry(id);
        ++e.refcount;
    }
    // Releases one count; frees everything that reaches zero, without recursion.
    void dec_ref(HeapId id) { release_entry(&read_ptr(id)); }

    // Releasing a value: `dec_ref` for a `Ref`, nothing for any other variant.
    void release(Value v) {
        if (v.is_ref()) release_entry(v.entry());
    }
    void release_entry(HeapEntry* e) {
        if (e->vacant()) [[unlikely]]
            slot_freed_panic();
        if (e->refcount >= 2) {
            --e->refcount;
            if (e->rule != 0 && e->colour_byte != static_cast<uint8_t>(GcColour::Purple)) maybe_mark_purple(*e);
            return;
        }
        free_from(e);
    }
    // A new counted `Ref` to a live id.
    Value new_ref(HeapId id) {
        HeapEntry& e = get_entry(id);
        ++e.refcount;
        return Value::ref(&e);
    }

    // ---- lookups ----------------------------------------------------------------------------

    uint64_t slot_count() const { return entries_.count(); }
    // The slot of an id for reading ("HeapReader::read_ptr - id out of bounds"); a freed slot
    // stops the worker ("HeapPtr::entry: slot has been freed").
    HeapEntry& read_ptr(HeapId id) {
        if (id.index() >= entries_.count()) [[unlikely]]
            read_ptr_out_of_bounds();
        HeapEntry& e = entries_.checked_slot(id.index());
        if (e.vacant()) [[unlikely]]
            slot_freed_panic();
        return e;
    }
    // The live entry of an id ("StableHeap::get - ...", "HeapEntries::get - data already freed").
    HeapEntry& get_entry(HeapId id) {
        HeapEntry& e = entries_.get(id.index());
        if (e.vacant()) [[unlikely]]
            already_freed_panic();
        return e;
    }
    // A reader view of a live slot.
    HeapView view(HeapId id) { return HeapView(&read_ptr(id)); }
    HeapView view(Value ref) {
        HeapEntry* e = ref.entry();
        if (e->vacant()) [[unlikely]]
            slot_freed_panic();
        return HeapView(e);
    }
    // Whether the slot of an id exists and is occupied (for tests and audits).
    bool is_live(HeapId id) const;
    // The number of occupied slots.
    uint64_t live_count() const;

    // ---- cycle collection -------------------------------------------------------------------

    uint64_t purple_count() const { return purple_count_; }
    uint32_t allocations_since_gc() const { return allocations_since_gc_; }
    // Slots waiting in the candidate buffer (at most a small multiple of the purple entries).
    size_t purple_buffer_size() const { return purple_buffer_.size(); }
    // purple_count above 0 and at least gc_interval candidate allocations since the last one.
    bool collection_due() const {
        return purple_count_ > 0 && allocations_since_gc_ >= tracker_.gc_interval();
    }
    // Trial deletion over the purple candidates; returns the number of entries freed.
    uint64_t collect_garbage();

    // The heap's half of the end-of-turn step: unless the turn ended with an uncatchable error,
    // a due collection runs inside the execution clock; then the memory limit and the time
    // limit are checked. The first violation is returned; the caller releases the turn's
    // outcome and converts the violation into the run's error.
    std::optional<ResourceError> end_of_turn_checks(bool ended_uncatchable);
    // The heap's half of the machine's periodic check: when asked, the memory and time limits;
    // then in every case a due collection (the clock is already running).
    std::optional<ResourceError> periodic_check(bool check_limits);

    // ---- per-heap caches and indexes --------------------------------------------------------

    ResourceTracker& tracker() { return tracker_; }
    const ResourceTracker& tracker() const { return tracker_; }

    // The one live ExtFunction object for (name, flag); the index itself holds no count.
    Value intern_ext_function(std::string_view name, uint8_t flag);
    // The run's shared UTC time zone (the heap's field keeps one count for the whole run).
    Value timezone_utc();
    std::optional<HeapId> timezone_utc_id() const { return timezone_utc_; }
    DecimalContexts& decimal_contexts() { return decimal_contexts_; }
    // Gives up the counts the heap's own fields hold (the UTC time zone, the decimal contexts), for
    // a heap that ends with its run: afterwards only the run's own objects can still be live.
    void release_run_caches();

    struct NameLess {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return a < b; }
    };
    using FunctionIndex = std::map<RcStr, std::array<std::optional<HeapId>, 2>, NameLess>;
    using IdentityIndex = std::map<HostIdentity, HeapId>;
    const FunctionIndex& function_index() const { return function_index_; }
    const IdentityIndex& identity_index() const { return identity_index_; }
    const IdentityIndex& class_type_index() const { return class_type_index_; }
    // The host bridge registers an object that carries a host identity.
    void index_identity(HostIdentity identity, HeapId id) { identity_index_[identity] = id; }
    void index_class_type(HostIdentity identity, HeapId id) { class_type_index_[identity] = id; }
    // The boundary identifier of a sandbox class or instance: the stored one, or a new random
    // (version 4 layout) identifier stored in the object and indexed. A freed slot stops the
    // worker ("Heap::boundary_uuid: entry already freed"), so does any other kind.
    HostIdentity boundary_uuid(HeapId id);

    // ---- snapshots and audits ---------------------------------------------------------------

    const StableHeap<HeapEntry>& entries() const { return entries_; }
    StableHeap<HeapEntry>& entries() { return entries_; }

    // Consistency problems of the heap, one text each: counts below the references other live
    // entries hold, dangling children, transient colours, a purple count that disagrees with the
    // colours, a free list that disagrees with the vacant slots. Empty when consistent.
    std::vector<std::string> audit();

private:
    friend class HeapLoader;

    bool per_object_candidate(HeapEntry& e);
    void count_candidate_allocation() {
        if (allocations_since_gc_ != UINT32_MAX) ++allocations_since_gc_;
    }
    void maybe_mark_purple(HeapEntry& e);
    void mark_purple(HeapEntry& e);
    void free_from(HeapEntry* e);
    void vacate(HeapEntry& e, std::vector<HeapEntry*>& children);
    void remove_identity(HeapEntry& e);
    HeapEntry* resolve_child(HeapId id);
    [[noreturn]] static void slot_freed_panic();
    [[noreturn]] static void already_freed_panic();
    [[noreturn]] static void read_ptr_out_of_bounds();

    void mark_gray(HeapEntry* root, std::vector<HeapEntry*>& work);
    void scan(std::vector<HeapEntry*>& work);
    void scan_black(HeapEntry* e, std::vector<HeapEntry*>& work);

    StableHeap<HeapEntry> entries_;
    ResourceTracker tracker_;
    uint64_t purple_count_ = 0;
    uint32_t allocations_since_gc_ = 0;
    std::optional<HeapId> timezone_utc_;
    DecimalContexts decimal_contexts_{};
    FunctionIndex function_index_;
    IdentityIndex identity_index_;
    IdentityIndex class_type_index_;

    // Ids that turned purple since the last collection (with stale and repeated ids); the
    // collector's roots are the ones still purple, in ascending order.
    std::vector<uint32_t> purple_buffer_;
    size_t purple_compact_at_ = 1024;
    // The free path's explicit stack, kept between calls (freeing runs no user code, so the
    // free path is never re-entered).
    std::vector<HeapEntry*> free_stack_;
};

// A counted copy of a value: a `Ref` raises its entry's count, every other variant is copied.
inline Value clone_value(Value v, Heap& heap) {
    if (v.is_ref()) {
        if (v.heap_id().index() >= heap.slot_count()) [[unlikely]]
            detail::stable_heap_out_of_bounds("StableHeap::get - ", v.heap_id().index());
        HeapEntry* e = v.entry();
        if (e->vacant()) [[unlikely]]
            platform::panic("HeapEntries::get - data already freed");
        ++e->refcount;
    }
    return v;
}

// Appends counted copies of `values` to `out`, which has room for them reserved; the length
// grows after each element.
template <class Vec>
void clone_values_into_vec(std::span<const Value> values, Vec& out, Heap& heap) {
    for (const Value& v : values) out.push_back(clone_value(v, heap));
}

// The module map lookup of the import machinery: name to an entry whose first field is a
// HeapId (or the HeapId itself). A hit raises the count and returns a `Ref`.
template <class Map>
std::optional<Value> find_module_by_name(const Map& modules, std::string_view name, Heap& heap) {
    auto it = modules.find(name);
    if (it == modules.end()) return std::nullopt;
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(it->second)>, HeapId>)
        return heap.new_ref(it->second);
    else
        return heap.new_ref(it->second.heap_id);
}

}  // namespace orvik
