// The insertion-ordered hash table under dicts, sets, frozensets, attribute maps and caches.
//
// Entries live in one vector in insertion order; an open-addressing index (`HashIndex`) maps the
// stored hash of every live entry to its position. Removing an entry leaves a tombstone in place
// (`Undefined` in its key, and in a dict entry's value too, hash 0), so positions and iteration
// order stay stable; tombstones are squeezed out when a new entry is appended to a table of more
// than 7 entries of which at least half are tombstones. Every entry carries the stored form of its
// key's hash, computed once by the caller; the table never hashes a key itself.
//
// This header holds what needs no Python equality: appending, removal by position, compaction,
// the index rebuild, the memory pre-check, the candidate walk and ordered iteration with change
// detection. The lookup with Python equality is `table_probe` (containers/probe.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "orvik/heap/visit.h"
#include "orvik/runtime/resource.h"
#include "orvik/types/hash_index.h"
#include "orvik/value/value.h"

namespace orvik {

struct DictEntry {
    Value key;
    Value value;
    uint64_t hash = 0;
    bool removed() const { return key.is_undefined(); }
    const Value& key_value() const { return key; }
    void mark_removed() {
        key = Value::undefined();
        value = Value::undefined();
        hash = 0;
    }
};

struct SetEntry {
    Value value;
    uint64_t hash = 0;
    bool removed() const { return value.is_undefined(); }
    const Value& key_value() const { return value; }
    void mark_removed() {
        value = Value::undefined();
        hash = 0;
    }
};

// An entry of a function cache: the call's key, its result, the key's hash and the clock value
// of the entry's last use (`stamp`).
struct LruEntry : DictEntry {
    uint64_t stamp = 0;
    void mark_removed() {
        DictEntry::mark_removed();
        stamp = 0;
    }
};

// The stop of a program that uses a lookup's position after the table changed.
[[noreturn]] void probe_slot_stale();
// The bytes that adding one entry to a table may allocate (entry vector growth and, when the
// index has no room left, twice its allocation), saturating.
uint64_t table_growth_estimate(uint64_t length, uint64_t capacity, uint64_t entry_size, const HashIndex& index);
// The memory pre-check of an insertion: none, or the violation (limit and projected usage).
inline std::optional<ResourceError> table_insert_check(const ResourceTracker& tracker, uint64_t estimate) {
    if (estimate == 0) return std::nullopt;
    return tracker.check_memory(estimate);
}

// What one step of an ordered walk found.
enum class CursorStep : uint8_t {
    Entry,        // a live entry at `TableCursor::last`
    End,          // no more entries (also every step after the end)
    SizeChanged,  // the live count differs from the start (sticky)
    KeysChanged,  // more live entries than were counted at the start (ends the walk)
};

// The position of an ordered walk over a table, with its change detection.
struct TableCursor {
    uint64_t position = 0;  // next entry position to look at
    uint64_t expected = 0;  // the live count when the walk began
    uint64_t remaining = 0; // live entries still to produce
    uint64_t last = 0;      // position of the entry the last step produced
    bool done = false;
    bool failed = false;

    static TableCursor start(uint64_t live) { return TableCursor{0, live, live, 0, false, false}; }

    template <class Table>
    CursorStep next(const Table& table) {
        if (done) return CursorStep::End;
        if (failed || table.live_count() != expected) {
            failed = true;
            return CursorStep::SizeChanged;
        }
        const auto& entries = table.entries;
        uint64_t i = position;
        while (i < entries.size() && entries[i].removed()) ++i;
        if (i >= entries.size()) {
            position = i;
            done = true;
            return CursorStep::End;
        }
        if (remaining == 0) {
            done = true;
            return CursorStep::KeysChanged;
        }
        position = i + 1;
        --remaining;
        last = i;
        return CursorStep::Entry;
    }
};

template <class Entry>
class HashTable {
public:
    static constexpr uint64_t kEntrySize = sizeof(Entry);

    HashTable() = default;
    HashTable(HashTable&&) noexcept = default;
    HashTable& operator=(HashTable&&) noexcept = default;
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    // Room for `n` entries: the index sized for them and the vector reserved (nothing for 0).
    static HashTable with_capacity(uint64_t n) {
        HashTable t;
        t.index_ = HashIndex::with_capacity(n);
        t.entries.reserve(n);
        return t;
    }

    // Every entry appended and not compacted away, live or removed, in insertion order. Read it
    // freely; change it only through the operations below.
    std::vector<Entry> entries;

    uint64_t live_count() const { return index_.items(); }
    bool empty() const { return live_count() == 0; }
    uint64_t tombstones() const { return entries.size() - live_count(); }
    const HashIndex& index() const { return index_; }

    // Appends an entry whose key the caller knows to be absent (the table takes over its
    // counts): compaction when due, then the append and the index insertion.
    void push_new(Entry e) {
        const uint64_t len = entries.size();
        if (len >= 8 && len - live_count() >= len / 2) compact();
        if (entries.size() == entries.capacity()) {
            entries.reserve(std::max<size_t>({entries.capacity() * 2, entries.size() + 1, 4}));
        }
        const uint64_t position = entries.size();
        const uint64_t hash = e.hash;
        entries.push_back(std::move(e));
        index_.insert(hash, position, [this](uint64_t p) { return stored_hash(p); });
    }

    // Whether one more entry fits without compacting or allocating: no tombstones, and room in
    // the vector and in the index.
    bool has_room() const {
        return entries.size() == live_count() && entries.size() < entries.capacity() && index_.allocated() &&
               index_.growth_left() != 0;
    }

    // `push_new` into a table that `has_room()`: no compaction, no growth, nothing allocated.
    void push_with_room(const Entry& e) {
        const uint64_t position = entries.size();
        entries.push_back(e);
        index_.insert_with_room(e.hash, position);
    }

    // A table built in one go by code that runs nothing between its appends and knows every key
    // absent and distinct: `append_unindexed` appends to the vector alone (the caller pre-checks
    // any vector growth), then `index_appended` sizes the index for the entries and fills it in
    // entry order, which touches it in fewer places than an insertion per append into an index
    // sized for the most the table could take. The table starts with no index and no tombstones,
    // and nothing reads it between the two.
    void append_unindexed(const Entry& e) { entries.push_back(e); }
    void index_appended() {
        if (index_.allocated() || entries.empty()) [[unlikely]] {
            if (!entries.empty()) ORVIK_UNREACHABLE("an unindexed table starts without an index");
            return;
        }
        if (entries.size() > UINT32_MAX) [[unlikely]]
            ORVIK_UNREACHABLE("Hash table capacity overflow");
        index_ = HashIndex::with_capacity(entries.size());
        const Entry* const stored = entries.data();
        index_.insert_all(entries.size(), [stored](uint64_t p) { return stored[p].hash; });
    }

    // The dict form of `push_new`.
    void append_new(Value key, Value value, uint64_t hash)
        requires std::is_same_v<Entry, DictEntry>
    {
        push_new(DictEntry{key, value, hash});
    }

    // Removes the live entry at `position`: its index slot is erased, the entry moved out to the
    // caller (with its counts) and a tombstone left in place.
    Entry remove_at(uint64_t position) {
        Entry& slot = live_entry(position);
        index_.erase(slot.hash, position);
        Entry out = slot;
        slot.mark_removed();
        return out;
    }

    // The live entry at a position a lookup returned; a stale position stops the worker.
    Entry& live_entry(uint64_t position) {
        if (position >= entries.size() || entries[position].removed()) [[unlikely]]
            probe_slot_stale();
        return entries[position];
    }
    const Entry& live_entry(uint64_t position) const { return const_cast<HashTable*>(this)->live_entry(position); }

    // Clears the index (keeping its buckets) and re-inserts every live position.
    void rebuild_index() {
        if (index_.items() != 0) index_.clear();
        for (uint64_t i = 0; i < entries.size(); ++i) {
            if (entries[i].removed()) continue;
            index_.insert(entries[i].hash, i, [this](uint64_t p) { return stored_hash(p); });
        }
    }

    // Moves the live entries down over the tombstones (order kept) and rebuilds the index; the
    // vector keeps its capacity.
    void compact() {
        if (tombstones() == 0) return;
        size_t out = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].removed()) continue;
            if (out != i) entries[out] = entries[i];
            ++out;
        }
        entries.resize(out);
        rebuild_index();
    }

    // Takes every entry out (the caller releases them) and marks the index empty, keeping its
    // allocation.
    std::vector<Entry> take_entries() {
        index_.clear();
        return std::exchange(entries, std::vector<Entry>());
    }

    // The bytes appending one entry may allocate.
    uint64_t growth_estimate() const {
        // The common case inline: room in the vector and in the index.
        if (entries.size() < entries.capacity() && (!index_.allocated() || index_.growth_left() != 0)) return 0;
        return table_growth_estimate(entries.size(), entries.capacity(), kEntrySize, index_);
    }

    // Calls `f(position, entry)` for each entry whose stored hash equals `hash`, in the index's
    // probe order, until `f` returns true. `f` must not change the table.
    template <class F>
    void for_each_hash_match(uint64_t hash, F&& f) const {
        index_.for_each_candidate(hash, [&](uint64_t p) {
            if (p >= entries.size()) [[unlikely]]
                ORVIK_UNREACHABLE("an index position lies below the entry count");
            const Entry& e = entries[p];
            if (e.hash != hash) return false;
            return f(p, e);
        });
    }

    // Key and value (or element) of every live entry, in entry order.
    template <class V>
    void visit_entries(V& v) {
        for (Entry& e : entries) {
            if (e.removed()) continue;
            if constexpr (std::is_same_v<Entry, SetEntry>) {
                visit_value(v, e.value);
            } else {
                visit_value(v, e.key);
                visit_value(v, e.value);
            }
        }
    }

private:
    uint64_t stored_hash(uint64_t position) const {
        if (position >= entries.size()) [[unlikely]]
            ORVIK_UNREACHABLE("an index position lies below the entry count");
        return entries[position].hash;
    }

    HashIndex index_;
};

// Dict-shaped storage: dicts, and the attribute entries of classes, instances and modules.
using DictStorage = HashTable<DictEntry>;
using SetStorage = HashTable<SetEntry>;
using LruStorage = HashTable<LruEntry>;

}  // namespace orvik
