// printf-style formatting: `format % args` for a str or a bytes format. The directive grammar
// (mapping key, flags, width and precision with '*', one length modifier, conversion), the way
// the right operand supplies arguments (a tuple's items; a dict, list, range, and for a str
// format bytes, also as a mapping), the conversions and every error are the same for both forms
// except where bytes differ: keys are bytes, %s and %b need bytes, %r and %a give the ascii repr,
// %c gives one byte.
#pragma once

#include <expected>
#include <string_view>

#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// The result of `format % operand` (both borrowed): a new str, or a new heap bytes object.
std::expected<Value, RunError> percent_format_str(VM& vm, std::string_view format, const Value& operand);
std::expected<Value, RunError> percent_format_bytes(VM& vm, std::string_view format, const Value& operand);

}  // namespace orvik
