// The operators of str that count characters: subscription by index and by slice.
#pragma once

#include <expected>

#include "orvik/errors/run_error.h"
#include "orvik/types/str_arg.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;
struct Slice;

// s[i] and s[a:b:c]: indices count code points. A small index into a long heap string whose
// count is not yet known walks from the nearer end without counting the whole text; any other
// index counts once and caches the count in the string.
std::expected<Value, RunError> str_getitem(VM& vm, StrArg& self, const Value& key);

// s[a:b:c] from the slice's bounds.
std::expected<Value, RunError> str_slice(VM& vm, StrArg& self, const Slice& slice);

}  // namespace orvik
