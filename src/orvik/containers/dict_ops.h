// Dict storage operations and the dict's part in the value protocols.
//
// Keys and values handed to the storing operations are consumed on every path: stored,
// released, or handed back (a replaced value belongs to the caller). Every value handed out is a
// new reference unless it is said to be borrowed.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/intern/str_key.h"
#include "orvik/types/dict.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;
class Heap;
class Interns;

using ValuePair = std::pair<Value, Value>;

// Whether a store runs the memory pre-check (only module attributes skip it).
enum class MemoryCheck : uint8_t { Run, Skip };

// A dict with room for `n` items (the index sized for them; no allocation for 0).
Dict dict_with_capacity(uint64_t n);

// Stores `value` under `key` (hashed as a dict key): the previous value when the key was present
// (its entry keeps its position and first key object), nothing when a new entry was appended.
std::expected<std::optional<Value>, RunError> dict_set_item(Dict& dict, Value key, Value value, VM& vm,
                                                            MemoryCheck check = MemoryCheck::Run);
// The same with the key's hash (stored form) already known.
std::expected<std::optional<Value>, RunError> dict_set_item_hashed(Dict& dict, Value key, Value value, uint64_t hash,
                                                                   VM& vm, MemoryCheck check = MemoryCheck::Run);
// A new reference to the value under `key` (borrowed), nothing, or the error of hashing or
// comparing.
std::expected<std::optional<Value>, RunError> dict_get(const Dict& dict, const Value& key, VM& vm);
std::expected<std::optional<Value>, RunError> dict_lookup(const Dict& dict, const Value& key, uint64_t hash, VM& vm);
// The value stored under the str key `text` (borrowed), or nothing; no code runs.
std::optional<Value> dict_get_str(const DictStorage& table, std::string_view text, Heap& heap, const Interns& interns);
// Removes the entry of `key` (borrowed): its key and value (owned by the caller), or nothing.
std::expected<std::optional<ValuePair>, RunError> dict_pop(Dict& dict, const Value& key, VM& vm);
std::expected<bool, RunError> dict_contains(const Dict& dict, const Value& key, VM& vm);
// A new dict of the pairs (consumed) in order: a later duplicate replaces the value and keeps
// the first key object and position.
std::expected<Dict, RunError> dict_from_pairs(std::vector<ValuePair>&& pairs, VM& vm);
// New references to every live (key, value) pair in order, under the memory limit and with a
// time check before every 64th entry position.
std::expected<std::vector<ValuePair>, RunError> dict_clone_pairs(const Dict& dict, Heap& heap);
// The item insertion of the JSON reader: the key is a str; a repeated name keeps its first
// position with the last value.
std::expected<std::optional<Value>, RunError> dict_set_json_item(Dict& dict, Value key, Value value, VM& vm);
// Attaches a flavour (the dict has none yet).
void dict_set_flavour(Dict& dict, std::unique_ptr<DictFlavour> flavour);
// Drops every entry: the values released, the index kept empty.
void dict_clear(Dict& dict, Heap& heap);

// The protocol operations on a dict value (`dict` is a `Ref` to a Dict).
// dict[key]: KeyError for a missing key (a Counter answers 0).
std::expected<Value, RunError> dict_getitem(const Value& dict, const Value& key, VM& vm);
// dict[key] = value (both consumed).
std::expected<void, RunError> dict_setitem(const Value& dict, Value key, Value value, VM& vm);
// del dict[key]: KeyError for a missing key.
std::expected<void, RunError> dict_delitem(const Value& dict, const Value& key, VM& vm);
// x in dict.values(): the live values in entry order, each identical to `item` or equal to it
// (`value == item`), under one level of the nesting budget and the walk's change detection.
std::expected<bool, RunError> dict_values_contains(const Value& dict, const Value& item, VM& vm);
// dict == other for two dicts (Counters compare with missing keys as 0).
std::expected<bool, RunError> dict_eq(const Value& a, const Value& b, VM& vm);

// A new iterator over the dict's keys, items or values.
enum class DictIterKind : uint8_t { Keys, Items, Values };
Value dict_iter(const Value& dict, DictIterKind kind, Heap& heap);
// The next key, (key, value) tuple or value of a dict iterator (`iterator` a `Ref` to one of
// the three kinds), nothing at the end, or RuntimeError "dictionary changed size during
// iteration" / "dictionary keys changed during iteration".
std::expected<std::optional<Value>, RunError> dict_iter_next(const Value& iterator, VM& vm);

// dict.name: a defaultdict's `default_factory` (a new reference, None without a factory); none
// for every other name or flavour (the general lookup continues with the dict methods).
std::optional<Value> dict_getattr(const Value& dict, std::string_view name, Heap& heap);
// dict.name = value (consumed): a defaultdict's `default_factory` (None removes the factory);
// anything else AttributeError "'{}' object has no attribute '{}' and no __dict__ for setting
// new attributes", the value released.
std::expected<void, RunError> dict_setattr(const Value& dict, std::string_view name, Value value, Heap& heap);

// One %(key) conversion of percent formatting: `mapping[key]` replaces the conversion's argument
// in `slot` (its previous value released); the key is consumed. No mapping (the right operand
// is not one): TypeError "format requires a mapping"; a failed lookup (KeyError) is the error.
std::expected<void, RunError> percent_mapping_item(Value key, std::optional<Value> mapping, Value& slot, VM& vm);

// KeyError carrying `key` (borrowed) as its repr.
RunError dict_missing_key_error(const Value& key, VM& vm);

// The method `name` of the dict `dict` (a `Ref`) called with `args` (consumed on every path):
// get, keys, values, items, pop, popitem, setdefault, update, clear, copy, fromkeys.
std::expected<Value, RunError> call_dict_method(const Value& dict, VM& vm, const StrKey& name, ArgValues&& args);
// A new dict of the same flavour with the same entries (new references).
std::expected<Value, RunError> dict_copy(const Value& dict, VM& vm);
// dict.update(source) for one positional source (borrowed): a dict's entries in order, else an
// iterable of (key, value) pairs.
std::expected<void, RunError> dict_update_value(const Value& dict, const Value& source, VM& vm);

// dict | other: a copy of the dict (its flavour kept) updated from `other` when that is a dict;
// nothing for any other operand (the operator's TypeError follows). `dict |= other` is
// `dict_update_value`, which takes any mapping or iterable of pairs.
std::expected<std::optional<Value>, RunError> dict_or(const Value& dict, const Value& other, VM& vm);

// The type name of a dict by its flavour: "dict", "collections.defaultdict" or "Counter".
std::string_view dict_type_name(const Dict& dict);

}  // namespace orvik
