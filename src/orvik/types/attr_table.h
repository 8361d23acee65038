// The attribute table of an instance: small enough (24 bytes) to sit in the instance's heap entry
// with the class id, so that an instance is its entry and one block of entries.
//
// The entries are dict entries (key, value, stored string hash) in insertion order, in one
// allocation: an 8-byte header with the capacity, then the entries. A removed entry stays as a
// tombstone (as in `DictStorage`, whose tables a snapshot or a copy hands over). Up to
// `kScanEntries` entries a lookup walks the stored hashes; a larger table keeps a `HashIndex` of
// positions beside the block, so lookups stay constant time for instances with many attributes.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "orvik/types/hash_entries.h"

namespace orvik {

class AttrTable {
public:
    static constexpr uint32_t kScanEntries = 8;

    AttrTable() = default;
    AttrTable(AttrTable&& o) noexcept
        : entries_(std::exchange(o.entries_, nullptr)), index_(std::exchange(o.index_, nullptr)),
          size_(std::exchange(o.size_, 0)), live_(std::exchange(o.live_, 0)) {}
    AttrTable& operator=(AttrTable&& o) noexcept {
        if (this != &o) {
            free_storage();
            entries_ = std::exchange(o.entries_, nullptr);
            index_ = std::exchange(o.index_, nullptr);
            size_ = std::exchange(o.size_, 0);
            live_ = std::exchange(o.live_, 0);
        }
        return *this;
    }
    AttrTable(const AttrTable&) = delete;
    AttrTable& operator=(const AttrTable&) = delete;
    // Frees the storage only: the entries' counts belong to whoever visits and releases them.
    ~AttrTable() { free_storage(); }

    AttrTable(DictStorage&& table) { *this = std::move(table); }
    // Takes over the entries of a dict table (with their counts and tombstones, in order); the
    // table's old contents are dropped without releasing anything, as a move would.
    AttrTable& operator=(DictStorage&& table);
    // Moves the entries out into a dict table (counts and tombstones with them); empty after.
    DictStorage take_storage();

    // Every entry appended, live or removed, in insertion order. Change entries only through the
    // operations below (a value may be replaced in place).
    std::span<DictEntry> entries() { return {entries_, size_}; }
    std::span<const DictEntry> entries() const { return {entries_, size_}; }

    uint64_t live_count() const { return live_; }
    bool empty() const { return live_ == 0; }
    uint32_t capacity() const { return entries_ == nullptr ? 0 : header()->capacity; }

    // Room for at least `n` entries in all.
    void reserve(uint32_t n) {
        if (n > capacity()) regrow(n);
    }

    // Appends an entry whose key the caller knows to be absent (the table takes over its counts).
    void push_new(DictEntry e) {
        if (size_ == capacity()) [[unlikely]]
            regrow(size_ < 2 ? 2 : size_ * 2);
        entries_[size_] = e;
        ++size_;
        ++live_;
        if (index_ != nullptr)
            index_->insert(e.hash, size_ - 1, [this](uint64_t p) { return entries_[p].hash; });
        else if (size_ > kScanEntries) [[unlikely]]
            rebuild_index();
    }
    void append_new(Value key, Value value, uint64_t hash) { push_new(DictEntry{key, value, hash}); }

    // Re-inserts every live position into the index (after stored hashes changed); a table of at
    // most `kScanEntries` entries keeps none.
    void rebuild_index();

    // Calls `f(position, entry)` for each entry whose stored hash equals `hash`, in the index's
    // probe order (entry order without an index), until `f` returns true. `f` must not change the
    // table.
    template <class F>
    void for_each_hash_match(uint64_t hash, F&& f) const {
        if (index_ == nullptr) {
            for (uint32_t p = 0; p < size_; ++p)
                if (entries_[p].hash == hash && f(uint64_t{p}, entries_[p])) return;
            return;
        }
        index_->for_each_candidate(hash, [&](uint64_t p) {
            if (p >= size_) [[unlikely]]
                ORVIK_UNREACHABLE("an index position lies below the entry count");
            const DictEntry& e = entries_[p];
            if (e.hash != hash) return false;
            return f(p, e);
        });
    }

    // Key and value of every live entry, in entry order.
    template <class V>
    void visit_entries(V& v) {
        for (uint32_t p = 0; p < size_; ++p) {
            DictEntry& e = entries_[p];
            if (e.removed()) continue;
            visit_value(v, e.key);
            visit_value(v, e.value);
        }
    }

private:
    struct Header {
        uint64_t capacity;
    };
    static_assert(sizeof(Header) % alignof(DictEntry) == 0);

    Header* header() const { return reinterpret_cast<Header*>(reinterpret_cast<unsigned char*>(entries_) - sizeof(Header)); }
    void regrow(uint32_t capacity);
    void free_storage();

    DictEntry* entries_ = nullptr;  // just past the block's header; null while nothing is stored
    HashIndex* index_ = nullptr;    // only above kScanEntries entries
    uint32_t size_ = 0;
    uint32_t live_ = 0;
};

static_assert(sizeof(AttrTable) == 24);
static_assert(std::is_trivially_copyable_v<DictEntry>);

}  // namespace orvik
