// Keys that are ints or inline strs: hashed without running code and equal to a stored key
// exactly when their bits are (`probe_same_bits`), so a lookup of one runs no user code, needs
// no re-validation and holds no reference. The operations here take that road and answer none
// when the table has a key of another form under the same hash (or, for an insertion, when the
// table must compact or grow first): the caller then takes the general one.
//
// An insertion appends only into a table that `has_room()` (no tombstones, room in the vector
// and the index): then `push_new` would neither compact nor allocate, and the memory pre-check
// projects nothing (`push_if_room`).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "orvik/containers/probe.h"
#include "orvik/runtime/identity.h"
#include "orvik/types/dict.h"
#include "orvik/types/hash_entries.h"
#include "orvik/types/set.h"
#include "orvik/value/value.h"

namespace orvik {

// The hash of an inline str, in stored form, through a per-thread direct-mapped cache of 256
// entries keyed by the value's 16 bytes (an inline str's bytes are its text, so equal bytes are
// equal texts): heap and interned strs keep their hash with the text, an inline one has no room,
// and counting traffic hashes the same few texts again and again.
struct InlineStrHashSlot {
    uint64_t low = 0, high = 0, hash = 0;
};
extern thread_local constinit std::array<InlineStrHashSlot, 256> inline_str_hash_cache;
// The hash of a text the cache missed, stored in `slot`.
uint64_t inline_string_hash_fill(const Value& v, InlineStrHashSlot& slot);
inline uint64_t inline_string_hash(const Value& v) {
    uint64_t words[2];
    std::memcpy(words, &v, sizeof(words));
    const uint64_t mixed = (words[0] ^ (words[1] * 0x9E3779B97F4A7C15ULL)) * 0xD6E8FEB86659FD93ULL;
    InlineStrHashSlot& slot = inline_str_hash_cache[mixed >> 56];
    if (slot.hash != 0 && slot.low == words[0] && slot.high == words[1]) [[likely]]
        return slot.hash;
    return inline_string_hash_fill(v, slot);
}

inline bool is_bits_key(const Value& v) { return v.is_int() || v.is_inline_string(); }
// The stored hash of a key that `is_bits_key`.
inline uint64_t bits_key_hash(const Value& v) { return v.is_int() ? int_hash(v.as_int()) : inline_string_hash(v); }

// Whether `key` is in the table: none when undecided.
template <class Entry>
inline std::optional<bool> bits_contains(const HashTable<Entry>& table, const Value& key) {
    const BitsLookup found = probe_same_bits(table, key, bits_key_hash(key));
    if (found.outcome == BitsLookup::Undecided) return std::nullopt;
    return found.outcome == BitsLookup::Found;
}

// `push_new` of an entry into a table that needs no compaction or growth for it (so that the
// memory pre-check projects nothing): false, with the table unchanged, otherwise.
template <class Entry>
inline bool push_if_room(HashTable<Entry>& table, const Entry& e) {
    if (!table.has_room()) return false;
    table.push_with_room(e);
    return true;
}

// Adds `key` to a set's table unless present: none when undecided or when the table has no room
// (nothing changed), else whether it was added.
inline std::optional<bool> bits_set_add(SetStorage& table, const Value& key) {
    const uint64_t hash = bits_key_hash(key);
    const BitsLookup found = probe_same_bits(table, key, hash);
    if (found.outcome == BitsLookup::Found) return false;
    if (found.outcome == BitsLookup::Absent && push_if_room(table, SetEntry{key, hash})) return true;
    return std::nullopt;
}

// Removes `key` from a set's table: none when undecided, else whether it was present.
inline std::optional<bool> bits_set_discard(SetStorage& table, const Value& key) {
    const BitsLookup found = probe_same_bits(table, key, bits_key_hash(key));
    if (found.outcome == BitsLookup::Undecided) return std::nullopt;
    if (found.outcome == BitsLookup::Absent) return false;
    (void)table.remove_at(found.position);
    return true;
}

// The value slot of `key` in a dict's table (the value borrowed): none when undecided; a null
// pointer when absent.
inline std::optional<Value*> bits_dict_find(DictStorage& table, const Value& key) {
    const BitsLookup found = probe_same_bits(table, key, bits_key_hash(key));
    if (found.outcome == BitsLookup::Undecided) return std::nullopt;
    if (found.outcome == BitsLookup::Absent) return nullptr;
    return &table.live_entry(found.position).value;
}

// The value slot of `key` (an int or inline str) in a dict's table: null when absent or undecided.
[[gnu::always_inline]] inline Value* bits_dict_slot(DictStorage& table, const Value& key) {
    const BitsLookup found = probe_same_bits(table, key, bits_key_hash(key));
    return found.outcome == BitsLookup::Found ? &table.live_entry(found.position).value : nullptr;
}

// What `bits_dict_store` did.
enum class BitsStore : uint8_t {
    Replaced,   // the key was present: its value replaced, the old one in `*old` for the caller to release
    Appended,   // the key was absent and appended into room (nothing allocated)
    NoRoom,     // the key is absent, but appending it needs the memory pre-check first
    Undecided,  // a key of another form shares the hash: the general lookup decides
};
// `d[key] = value` with an int or inline-str key, as far as it needs no allocation; the value's
// reference goes to the table unless the answer is NoRoom or Undecided.
[[gnu::always_inline]] inline BitsStore bits_dict_store(Dict& dict, const Value& key, const Value& value, Value* old) {
    const uint64_t hash = bits_key_hash(key);
    const BitsLookup found = probe_same_bits(dict.table, key, hash);
    if (found.outcome == BitsLookup::Undecided) return BitsStore::Undecided;
    if (found.outcome == BitsLookup::Found) {
        Value& slot = dict.table.live_entry(found.position).value;
        *old = slot;
        slot = value;
    } else if (!push_if_room(dict.table, DictEntry{key, value, hash})) {
        return BitsStore::NoRoom;
    }
    if (value.is_ref()) dict.contains_refs = true;
    return found.outcome == BitsLookup::Found ? BitsStore::Replaced : BitsStore::Appended;
}

}  // namespace orvik
