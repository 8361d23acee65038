// The least of the value protocols that the container, subscript, iteration, unpacking and
// f-string opcodes need, kept in this one place until the container and str subsystems serve
// them: hashing and equality of dict keys and set members, dict and set insertion, the iterator
// of a value and one step of it, item reads and writes of the builtin containers, and the str()
// and repr() texts of values. Each is the plain Python behaviour for the builtin kinds it knows;
// other kinds get the error Python gives for a value without the protocol, or an internal error
// that names what is missing. When the owners' services land, the opcodes call those instead and
// this file goes.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/bytecode/vm/vm.h"
#include "orvik/run_error.h"
#include "orvik/types/dict.h"
#include "orvik/types/set.h"

namespace orvik::stopgap {

// The text of a str value in any of its forms (borrowed for the value's lifetime).
std::optional<std::string_view> str_text(VM& vm, const Value& v);

// The hash of a hashable value in stored form; TypeError "unhashable type: '{}'" otherwise. The
// hashes, equality and the dict and set insertions below are the containers' (containers/).
std::expected<uint64_t, RunError> hash(VM& vm, Value v);

// Python equality of the values (numbers across int, bool and float; texts; tuples and lists
// item by item; everything else identity).
std::expected<bool, RunError> equal(VM& vm, Value a, Value b);

// Inserts or replaces `key` (both values taken over; a replaced value and the surplus key are
// released).
std::expected<void, RunError> dict_set_item(VM& vm, Dict& dict, Value key, Value value);
// The value under `key` (borrowed), or none.
std::expected<std::optional<Value>, RunError> dict_get(VM& vm, const Dict& dict, Value key);
// Adds `v` (taken over; released when an equal member is present).
std::expected<void, RunError> set_add(VM& vm, Set& set, Value v);

// container[key] (both borrowed): a new reference.
std::expected<Value, RunError> getitem(VM& vm, Value container, Value key);
// container[key] = value: key and value taken over, the container borrowed.
std::expected<void, RunError> setitem(VM& vm, Value container, Value key, Value value);

// repr() and str() of a value.
std::expected<std::string, RunError> repr(VM& vm, Value v);
std::expected<std::string, RunError> str(VM& vm, Value v);

}  // namespace orvik::stopgap
