#include "orvik/heap/heap.h"

#include <algorithm>

#include <fmt/format.h>

#include "orvik/heap/heap_data.h"
#include "orvik/heap/class_generation.h"
#include "orvik_alloc/alloc.h"

namespace orvik {

std::string heap_id_debug(uint64_t id) { return fmt::format("HeapId({})", id); }

namespace detail {

void* allocate_chunk(size_t bytes, size_t align) { return ::operator new(bytes, std::align_val_t(align)); }

void free_chunk(void* chunk, size_t bytes, size_t align) noexcept {
    ::operator delete(chunk, bytes, std::align_val_t(align));
}

void stable_heap_out_of_bounds(const char* what, uint64_t id) {
    platform::panic(fmt::format("{}{} out of bounds", what, heap_id_debug(id)));
}

}  // namespace detail

Heap::Heap(ResourceTracker tracker) : tracker_(std::move(tracker)) { note_class_change(); }

Heap::Heap(Heap&& o) noexcept
    : entries_(std::move(o.entries_)),
      tracker_(std::move(o.tracker_)),
      purple_count_(std::exchange(o.purple_count_, 0)),
      allocations_since_gc_(std::exchange(o.allocations_since_gc_, 0)),
      timezone_utc_(std::exchange(o.timezone_utc_, std::nullopt)),
      decimal_contexts_(std::exchange(o.decimal_contexts_, {})),
      function_index_(std::move(o.function_index_)),
      identity_index_(std::move(o.identity_index_)),
      class_type_index_(std::move(o.class_type_index_)),
      purple_buffer_(std::move(o.purple_buffer_)),
      purple_compact_at_(o.purple_compact_at_),
      free_stack_(std::move(o.free_stack_)) {
    note_class_change();
}

Heap::~Heap() {
    alloc::LimitExemption releasing;
    note_class_change();
    const uint64_t n = entries_.count();
    for (uint64_t i = 0; i < n; ++i) {
        HeapEntry* e = entries_.slot_ptr(i);
        if (!e->vacant()) destroy_entry_payload(*e);
    }
}

void Heap::slot_freed_panic() { platform::panic("HeapPtr::entry: slot has been freed"); }
void Heap::already_freed_panic() { platform::panic("HeapEntries::get - data already freed"); }
void Heap::read_ptr_out_of_bounds() { platform::panic("HeapReader::read_ptr - id out of bounds"); }

bool Heap::per_object_candidate(HeapEntry& e) { return is_cycle_candidate(e); }

bool Heap::is_live(HeapId id) const {
    return id.index() < entries_.count() && !entries_.slot_ptr(id.index())->vacant();
}

uint64_t Heap::live_count() const {
    uint64_t live = 0;
    for (uint64_t i = 0; i < entries_.count(); ++i) live += !entries_.slot_ptr(i)->vacant();
    return live;
}

// ---- purple marks ---------------------------------------------------------------------------

void Heap::maybe_mark_purple(HeapEntry& e) {
    if (e.rule == static_cast<uint8_t>(CandidateRule::Yes) || is_cycle_candidate(e)) mark_purple(e);
}

void Heap::mark_purple(HeapEntry& e) {
    e.set_colour(GcColour::Purple);
    ++purple_count_;
    if (e.slot_flags & kInPurpleBuffer) return;
    e.slot_flags |= kInPurpleBuffer;
    purple_buffer_.push_back(e.id);
    if (purple_buffer_.size() >= purple_compact_at_) {
        // Drop the slots that are no longer purple (freed, or freed and reused), so the buffer
        // stays proportional to the entries that are purple now.
        std::erase_if(purple_buffer_, [&](uint32_t id) {
            HeapEntry* p = entries_.slot_ptr(id);
            if (!p->vacant() && p->colour() == GcColour::Purple) return false;
            p->slot_flags &= ~kInPurpleBuffer;
            return true;
        });
        purple_compact_at_ = std::max<size_t>(1024, 2 * purple_buffer_.size());
    }
}

// ---- the free path --------------------------------------------------------------------------

HeapEntry* Heap::resolve_child(HeapId id) {
    if (id.index() >= entries_.count()) [[unlikely]]
        read_ptr_out_of_bounds();
    return &entries_.checked_slot(id.index());
}

namespace {

// Collects the children of an entry as entry pointers, in storage order.
struct ChildCollector {
    Heap* heap;
    std::vector<HeapEntry*>* out;
    HeapEntry* (*resolve)(Heap*, HeapId);
    void value(const Value& v) { out->push_back(v.entry()); }
    void id(HeapId h) { out->push_back(resolve(heap, h)); }
};

}  // namespace

void Heap::remove_identity(HeapEntry& e) {
    switch (e.kind()) {
        case HeapKind::ExtFunction: {
            const ExtFunction& f = e.data<ExtFunction>();
            auto it = function_index_.find(f.name);
            if (it == function_index_.end()) return;
            auto& slot = it->second[f.flag & 1];
            if (slot == e.heap_id()) slot.reset();
            if (!it->second[0] && !it->second[1]) function_index_.erase(it);
            return;
        }
        case HeapKind::Class:
        case HeapKind::Instance: {
            const HostIdentity* ident = nullptr;
            if (e.kind() == HeapKind::Class) {
                if (const auto& c = e.data<Class>().identity) ident = &*c;
            } else if (const auto& i = e.data<Instance>().identity) {
                ident = &*i;
            }
            if (ident == nullptr) return;
            auto it = identity_index_.find(*ident);
            if (it != identity_index_.end() && it->second == e.heap_id()) identity_index_.erase(it);
            return;
        }
        case HeapKind::HostClassType: {
            auto it = class_type_index_.find(e.data<HostClassType>().identity);
            if (it != class_type_index_.end() && it->second == e.heap_id()) class_type_index_.erase(it);
            return;
        }
        default:
            return;
    }
}

// Frees one entry whose last count is gone: its id goes onto the free list, its children onto
// `children`, and its data is released.
void Heap::vacate(HeapEntry& e, std::vector<HeapEntry*>& children) {
    if (e.readers != 0) [[unlikely]]
        platform::panic(fmt::format("Heap::dec_ref: cannot free HeapId({}) with {} active reader(s)", e.id, e.readers));
    if (e.colour() == GcColour::Purple) --purple_count_;
    if (kind_is_indexed(e.kind())) remove_identity(e);
    if (e.kind() == HeapKind::Class) note_class_change();
    entries_.push_free(e.id);
    ChildCollector c{this, &children, [](Heap* h, HeapId id) { return h->resolve_child(id); }};
    visit_refs_and_destroy(e, c);
    e.kind_byte = kVacantKind;
}

void Heap::free_from(HeapEntry* e) {
    // Freeing takes bookkeeping of its own (the children still to visit, the free list), which a
    // run that has just met its memory limit must still be able to take.
    alloc::LimitExemption releasing;
    // A heap str, the commonest entry freed, holds no references and is in no index: its slot
    // is given back at once.
    if (e->kind() == HeapKind::Str && e->readers == 0 && e->refcount < 2) [[likely]] {
        if (e->colour() == GcColour::Purple) --purple_count_;
        entries_.push_free(e->id);
        e->destroy_payload<Str>();
        e->kind_byte = kVacantKind;
        return;
    }
    // So is a list of immediates (a slice or a repetition dropped at once).
    if (e->kind() == HeapKind::List && e->readers == 0 && e->refcount < 2 && !e->data<List>().contains_refs) {
        if (e->colour() == GcColour::Purple) --purple_count_;
        entries_.push_free(e->id);
        e->destroy_payload<List>();
        e->kind_byte = kVacantKind;
        return;
    }
    std::vector<HeapEntry*>& stack = free_stack_;
    ORVIK_ASSERT(stack.empty());
    for (;;) {
        if (e->refcount >= 2) {
            --e->refcount;
            if (e->rule != 0 && e->colour() != GcColour::Purple) maybe_mark_purple(*e);
        } else {
            vacate(*e, stack);
        }
        if (stack.empty()) break;
        e = stack.back();
        stack.pop_back();
        if (e->vacant()) [[unlikely]]
            slot_freed_panic();
    }
    // A deep structure may have grown the stack a lot; do not keep more than a little.
    if (stack.capacity() > 4096) std::vector<HeapEntry*>().swap(stack);
}

// ---- the cycle collector --------------------------------------------------------------------

namespace {

template <class F>
struct ChildWalk {
    Heap* heap;
    F f;
    HeapEntry* (*resolve)(Heap*, HeapId);
    void value(const Value& v) { f(v.entry()); }
    void id(HeapId h) { f(resolve(heap, h)); }
};

template <class F>
void for_each_child(Heap* heap, HeapEntry& e, HeapEntry* (*resolve)(Heap*, HeapId), F f) {
    ChildWalk<F> w{heap, f, resolve};
    visit_entry_refs(e, w);
}

}  // namespace

void Heap::mark_gray(HeapEntry* root, std::vector<HeapEntry*>& work) {
    auto resolve = [](Heap* h, HeapId id) { return h->resolve_child(id); };
    root->set_colour(GcColour::Gray);
    HeapEntry* cur = root;
    for (;;) {
        for_each_child(this, *cur, resolve, [&](HeapEntry* child) {
            if (child->vacant()) [[unlikely]]
                slot_freed_panic();
            --child->refcount;
            if (child->colour() != GcColour::Gray) {
                child->set_colour(GcColour::Gray);
                work.push_back(child);
            }
        });
        if (work.empty()) return;
        cur = work.back();
        work.pop_back();
    }
}

void Heap::scan_black(HeapEntry* e, std::vector<HeapEntry*>& work) {
    auto resolve = [](Heap* h, HeapId id) { return h->resolve_child(id); };
    e->set_colour(GcColour::Black);
    HeapEntry* cur = e;
    for (;;) {
        for_each_child(this, *cur, resolve, [&](HeapEntry* child) {
            if (child->vacant()) [[unlikely]]
                slot_freed_panic();
            ++child->refcount;
            if (child->colour() != GcColour::Black) {
                child->set_colour(GcColour::Black);
                work.push_back(child);
            }
        });
        if (work.empty()) return;
        cur = work.back();
        work.pop_back();
    }
}

void Heap::scan(std::vector<HeapEntry*>& work) {
    auto resolve = [](Heap* h, HeapId id) { return h->resolve_child(id); };
    std::vector<HeapEntry*> black_work;
    while (!work.empty()) {
        HeapEntry* e = work.back();
        work.pop_back();
        if (e->colour() != GcColour::Gray) continue;
        if (e->refcount > 0 || e->readers > 0) {
            scan_black(e, black_work);
            continue;
        }
        e->set_colour(GcColour::White);
        for_each_child(this, *e, resolve, [&](HeapEntry* child) {
            if (child->colour() == GcColour::Gray) work.push_back(child);
        });
    }
}

uint64_t Heap::collect_garbage() {
    if (purple_count_ == 0) return 0;
    alloc::LimitExemption releasing;  // the mark stacks, as on the free path

    // Roots: the entries still purple, in ascending id order (the order of a slot scan).
    std::sort(purple_buffer_.begin(), purple_buffer_.end());
    std::vector<HeapEntry*> roots;
    std::vector<HeapEntry*> work;
    for (uint32_t id : purple_buffer_) {
        if (id >= entries_.count()) [[unlikely]]
            read_ptr_out_of_bounds();
        HeapEntry* e = entries_.slot_ptr(id);
        e->slot_flags &= ~kInPurpleBuffer;
        if (e->vacant() || e->colour() != GcColour::Purple) continue;
        if (e->readers != 0) {
            e->set_colour(GcColour::Black);
            continue;
        }
        roots.push_back(e);
        mark_gray(e, work);
    }

    work.assign(roots.begin(), roots.end());
    scan(work);

    // Free the whites, using the roots as a stack.
    uint64_t freed = 0;
    std::vector<HeapEntry*>& stack = roots;
    while (!stack.empty()) {
        HeapEntry* e = stack.back();
        stack.pop_back();
        if (e->vacant() || e->colour() != GcColour::White) continue;
        entries_.push_free(e->id);
        if (kind_is_indexed(e->kind())) remove_identity(*e);
        if (e->kind() == HeapKind::Class) note_class_change();
        ChildCollector c{this, &stack, [](Heap* h, HeapId id) { return h->resolve_child(id); }};
        visit_refs_and_destroy(*e, c);
        e->kind_byte = kVacantKind;
        ++freed;
    }

    purple_count_ = 0;
    allocations_since_gc_ = 0;
    purple_buffer_.clear();
    if (purple_buffer_.capacity() > 4 * purple_compact_at_) std::vector<uint32_t>().swap(purple_buffer_);
    purple_compact_at_ = 1024;
    return freed;
}

std::optional<ResourceError> Heap::end_of_turn_checks(bool ended_uncatchable) {
    if (!ended_uncatchable && collection_due()) {
        tracker_.start_clock();
        collect_garbage();
        tracker_.stop_clock();
    }
    if (auto err = tracker_.check_memory(0)) return err;
    return tracker_.check_time();
}

std::optional<ResourceError> Heap::periodic_check(bool check_limits) {
    if (check_limits) {
        if (auto err = tracker_.check_memory(0)) return err;
        if (auto err = tracker_.check_time()) return err;
    }
    if (collection_due()) collect_garbage();
    return std::nullopt;
}

// ---- per-heap objects -----------------------------------------------------------------------

Value Heap::intern_ext_function(std::string_view name, uint8_t flag) {
    ORVIK_ASSERT(flag <= 1);
    auto it = function_index_.find(name);
    if (it != function_index_.end() && it->second[flag]) return new_ref(*it->second[flag]);
    RcStr shared(name);
    Value v = allocate_value(ExtFunction{shared, flag});
    if (it == function_index_.end()) it = function_index_.emplace(shared, std::array<std::optional<HeapId>, 2>{}).first;
    it->second[flag] = v.heap_id();
    return v;
}

Value Heap::timezone_utc() {
    if (timezone_utc_) return new_ref(*timezone_utc_);
    Value v = allocate_value(TimeZone{0, std::nullopt});
    ++v.entry()->refcount;  // the heap's own field keeps one count
    timezone_utc_ = v.heap_id();
    return v;
}

void Heap::release_run_caches() {
    if (std::optional<HeapId> utc = std::exchange(timezone_utc_, std::nullopt)) dec_ref(*utc);
    for (std::optional<HeapId>& context : decimal_contexts_)
        if (context) dec_ref(*std::exchange(context, std::nullopt));
}

// ---- audit ----------------------------------------------------------------------------------

std::vector<std::string> Heap::audit() {
    std::vector<std::string> problems;
    const uint64_t n = entries_.count();
    std::vector<uint64_t> held(n, 0);
    uint64_t purple = 0, vacant = 0;
    for (uint64_t i = 0; i < n; ++i) {
        HeapEntry* e = entries_.slot_ptr(i);
        if (e->vacant()) {
            ++vacant;
            continue;
        }
        if (e->id != i) problems.push_back(fmt::format("slot {} records id {}", i, e->id));
        if (e->colour() == GcColour::Gray || e->colour() == GcColour::White)
            problems.push_back(fmt::format("{} has a transient colour", heap_id_debug(i)));
        if (e->colour() == GcColour::Purple) ++purple;
        struct Count {
            std::vector<uint64_t>* held;
            std::vector<std::string>* problems;
            uint64_t n;
            uint64_t from;
            void value(const Value& v) { id(v.heap_id()); }
            void id(HeapId h) {
                if (h.index() >= n)
                    problems->push_back(fmt::format("{} holds {} beyond the slots", heap_id_debug(from), debug_form(h)));
                else
                    ++(*held)[h.index()];
            }
        } c{&held, &problems, n, i};
        visit_entry_refs(*e, c);
    }
    for (uint64_t i = 0; i < n; ++i) {
        HeapEntry* e = entries_.slot_ptr(i);
        if (e->vacant()) {
            if (held[i]) problems.push_back(fmt::format("freed {} is still held {} time(s)", heap_id_debug(i), held[i]));
        } else if (e->refcount < held[i]) {
            problems.push_back(fmt::format("{} has count {} but is held {} time(s) by entries", heap_id_debug(i),
                                           e->refcount, held[i]));
        }
    }
    if (purple != purple_count_)
        problems.push_back(fmt::format("purple_count is {} but {} entries are purple", purple_count_, purple));
    std::vector<uint64_t> free = entries_.free_ids();
    std::sort(free.begin(), free.end());
    if (std::adjacent_find(free.begin(), free.end()) != free.end()) problems.push_back("free list repeats an id");
    if (free.size() != vacant)
        problems.push_back(fmt::format("free list has {} ids for {} vacant slots", free.size(), vacant));
    for (uint64_t id : free)
        if (id >= n || !entries_.slot_ptr(id)->vacant())
            problems.push_back(fmt::format("free list holds live {}", heap_id_debug(id)));
    return problems;
}

}  // namespace orvik
