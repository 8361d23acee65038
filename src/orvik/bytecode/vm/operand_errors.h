// Errors raised where an operand turns out to be wrong, shared by their callers so that each
// raises the same text: abs() and round() of unsupported operands, the arity of a class
// pattern, a ValueError from a composed message, and the names a class namespace refuses.
// (strptime's mismatch is `strptime_mismatch_error` of exception_private.h.)
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// TypeError "bad operand type for abs(): '{}'"
RunError abs_operand_error(VM& vm, Value operand);
// TypeError "type {} doesn't define __round__ method"
RunError round_missing_method_error(VM& vm, Value operand);
// Nothing when the class accepts at least `given` positional sub-patterns, else TypeError
// "{}() accepts {} positional sub-pattern{} ({} given)".
std::optional<RunError> match_class_arity_error(VM& vm, uint64_t given, Value cls, uint64_t accepted);
// ValueError with `message`.
RunError value_error_from_string(std::string message);
// Stores `key` and `value` (both consumed) in the class's namespace. "__mro__" is refused with
// AttributeError "attribute '__mro__' of 'type' objects is not writable", "__bases__" and
// "__class__" with TypeError "type controls __class__ and __bases__" (key and value released).
std::expected<void, RunError> class_namespace_set_item(VM& vm, Value cls, Value key, Value value);

}  // namespace orvik
