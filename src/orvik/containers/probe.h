// The lookup of a key in a hash table with Python equality.
//
// Candidates are the entries the index holds under the key's hash whose stored hash is equal.
// While none is deferred, `key_eq_fast` decides where it can; undecided candidates are deferred
// with a new reference to their key and compared after the scan (identity, else `==` with the
// stored key on the left). When the key or a candidate may run user code in its comparison,
// every deferred entry is verified (live, same hash, identical key) before and after its
// comparison; a table changed meanwhile makes the lookup start over, and a settling pass compares
// the keys that appeared meanwhile, each key object once. Limits (memory, then time) are
// checked before every restart and settling pass, so a user `__eq__` that keeps changing the
// table runs into them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "orvik/errors/run_error.h"
#include "orvik/types/hash_entries.h"

namespace orvik {

class VM;
class Heap;
class Interns;

// The position of the entry whose key equals `key`, none, or the error of a comparison or a
// limit. The position is valid until the table next changes.
using ProbeResult = std::expected<std::optional<uint64_t>, RunError>;

// The lookup of an int or inline-str key among candidates of its own form: equal exactly when
// the bits are (an inline str's bytes past its text are zero), unequal when the form is the same;
// a candidate of another form leaves the lookup undecided, for the general walk. Runs no code.
struct BitsLookup {
    enum Outcome : uint8_t { Found, Absent, Undecided };
    Outcome outcome;
    uint64_t position;
};
template <class Entry>
inline BitsLookup probe_same_bits(const HashTable<Entry>& table, const Value& key, uint64_t hash) {
    BitsLookup out{BitsLookup::Absent, 0};
    table.for_each_hash_match(hash, [&](uint64_t p, const Entry& e) {
        const Value& k = e.key_value();
        if (same_bits(k, key)) {
            out = BitsLookup{BitsLookup::Found, p};
            return true;
        }
        if (k.tag() == key.tag()) return false;
        out.outcome = BitsLookup::Undecided;
        return true;
    });
    return out;
}

// The general lookup (any key).
ProbeResult table_probe_general(const DictStorage& table, const Value& key, uint64_t hash, VM& vm);
ProbeResult table_probe_general(const SetStorage& table, const Value& key, uint64_t hash, VM& vm);
ProbeResult table_probe_general(const LruStorage& table, const Value& key, uint64_t hash, VM& vm);

template <class Entry>
inline ProbeResult table_probe(const HashTable<Entry>& table, const Value& key, uint64_t hash, VM& vm) {
    if (key.is_int() || key.is_inline_string()) {
        const BitsLookup bits = probe_same_bits(table, key, hash);
        if (bits.outcome == BitsLookup::Found) return bits.position;
        if (bits.outcome == BitsLookup::Absent) return std::nullopt;
    }
    return table_probe_general(table, key, hash, vm);
}

// The position of the live entry whose key is a str with exactly `text` (no code runs; a key
// that is not a str never matches).
std::optional<uint64_t> table_find_str(const DictStorage& table, std::string_view text, Heap& heap,
                                       const Interns& interns);

}  // namespace orvik
