// Hashes of values as dict keys and set elements need them.
//
// Every hash here is in stored form (the bitwise complement of the Python-level hash, never 0;
// see value_hash.h), which is what the hash tables keep in their entries. `hash_of` is the
// per-kind table: immediates hash as values, strs, bytes, ints, tuples (from their items),
// frozensets, ranges, slices and complex numbers by value, instances through `__hash__`, the
// identity kinds by their heap id, and lists, dicts, sets and the other mutable kinds have none.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;
class Heap;
class Interns;

// The hash, none for an unhashable value, or an error (a user `__hash__`, the recursion limit).
using HashOutcome = std::expected<std::optional<uint64_t>, RunError>;
HashOutcome hash_of(const Value& v, VM& vm);

// The hash of a value that can be hashed without running code (immediates, strs, bytes, big
// integers); none for anything else.
std::optional<uint64_t> plain_hash(const Value& v, Heap& heap, const Interns& interns);

// What the hash is for: the text of the unhashable error.
enum class HashUse : uint8_t { DictKey, SetElement };

// The hash, or TypeError "cannot use '{}' as a dict key ({})" (or "... as a set element ...")
// with the type name and "unhashable type: '{}'" or the message of a TypeError raised while
// hashing; other errors pass unchanged.
std::expected<uint64_t, RunError> py_hash_checked(const Value& v, VM& vm, HashUse use);

}  // namespace orvik
