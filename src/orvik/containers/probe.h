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
ProbeResult table_probe(const DictStorage& table, const Value& key, uint64_t hash, VM& vm);
ProbeResult table_probe(const SetStorage& table, const Value& key, uint64_t hash, VM& vm);
ProbeResult table_probe(const LruStorage& table, const Value& key, uint64_t hash, VM& vm);

// The position of the live entry whose key is a str with exactly `text` (no code runs; a key
// that is not a str never matches).
std::optional<uint64_t> table_find_str(const DictStorage& table, std::string_view text, Heap& heap,
                                       const Interns& interns);

}  // namespace orvik
