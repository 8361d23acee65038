// Set and frozenset element operations on their hash tables.
#pragma once

#include <cstdint>
#include <expected>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/intern/str_key.h"
#include "orvik/types/hash_entries.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;
class Heap;

// Adds `element` (consumed) under `hash` unless an equal element is present (then it is
// released): true when added. The memory pre-check for one more 24-byte entry runs first.
std::expected<bool, RunError> set_insert_hashed(SetStorage& set, Value element, uint64_t hash, VM& vm);
// The same, hashing the element as a set element ("cannot use '{}' as a set element ({})").
std::expected<bool, RunError> set_add_value(SetStorage& set, Value element, VM& vm);
// Removes the element equal to `element` (borrowed): whether one was present (it is released).
std::expected<bool, RunError> set_remove_value(SetStorage& set, const Value& element, VM& vm);
// The method `name` of a set or frozenset (a `Ref`) called with `args` (consumed on every path).
std::expected<Value, RunError> call_set_method(const Value& set, VM& vm, const StrKey& name, ArgValues&& args);

// Releases every element and frees the table.
void release_set_storage(SetStorage&& set, Heap& heap);

}  // namespace orvik
