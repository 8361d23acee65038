// Unions: the runtime value of `int | str`, `typing.Union[int, str]` and `typing.Optional[int]`.
// A union holds its members as a tuple: at least two, None written as NoneType, no nested union
// and no member equal to an earlier one, in the order they first appeared. A union of what comes
// down to one member is that member itself.
#pragma once

#include <expected>
#include <optional>
#include <vector>

#include "orvik/containers/hashing.h"
#include "orvik/errors/run_error.h"
#include "orvik/intern/interns.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// The union of `members` (taken over on every path; at least one): nested unions flattened,
// None made NoneType, duplicates dropped. A single remaining member is returned itself.
std::expected<Value, RunError> union_from_members(VM& vm, std::vector<Value> members);

// `left | right` (borrowed) where a type form or a union is involved: the union, or none when
// `|` has no answer here for the pair (None | None, int | 3).
std::optional<std::expected<Value, RunError>> union_or(VM& vm, const Value& left, const Value& right);

// typing.Union[key] and typing.Optional[key] (the key borrowed).
std::expected<Value, RunError> subscript_union(VM& vm, const Value& key);
std::expected<Value, RunError> subscript_optional(VM& vm, const Value& key);

// TypeError "cannot create 'typing.Union' instances".
RunError union_new_error();

// `u == other` (borrowed): none unless both are unions; members are matched in any order.
std::optional<std::expected<bool, RunError>> union_eq(VM& vm, const Value& u, const Value& other);

// The hash of a union (stored form), independent of the members' order; none when a member has
// no hash.
HashOutcome union_hash(VM& vm, const Value& u);

// __args__, __origin__ and __parameters__ of a union (a new reference); none for any other name.
std::optional<Value> union_getattr(VM& vm, const Value& u, StringId name);

// `union[key]`: TypeError "{union} is not a generic class", or the error of writing its repr.
RunError union_getitem_error(VM& vm, const Value& u);

}  // namespace orvik
