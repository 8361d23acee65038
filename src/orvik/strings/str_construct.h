// The str() constructor, the optional str argument check and the limited text copy.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvik/args/arg_values.h"
#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;
class Heap;
class Interns;
class ResourceTracker;

// Nothing when `value` is absent or a str; else TypeError "str() argument '{}' must be str, not
// {}" with the argument's name and the value's type name.
std::expected<void, RunError> check_optional_str_arg(const std::optional<Value>& value, std::string_view arg_name,
                                                     Heap& heap, const Interns& interns);

// An owned copy of `text` made under the run's limits: the time is checked before the copy,
// before every chunk of 65,536 bytes (cut back to a code-point start) and after it; the memory
// limit must hold the copy. Errors are the uncatchable TimeoutError and MemoryError.
std::expected<std::string, RunError> copy_text_limited(std::string_view text, ResourceTracker& tracker);
// The limits of `copy_text_limited` checked without the copy, for a reader that can read the text
// in place: the time limit, the memory limit for the whole length, the time limit once for each
// piece of 65,536 bytes and after the last.
std::optional<RunError> check_text_copy_limits(std::string_view text, ResourceTracker& tracker);

// str(object='', encoding=..., errors=...): without an encoding or errors argument, str() of the
// object; with one, bytes decoded (UTF-8 and ASCII in this build).
std::expected<Value, RunError> str_new(VM& vm, ArgValues&& args);

}  // namespace orvik
