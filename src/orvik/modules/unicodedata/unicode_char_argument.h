// The one-character argument of unicodedata.name, category and combining.
#pragma once

#include <expected>
#include <string_view>

#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// The code point of a str of exactly one character (borrowed, left untouched), or TypeError
// "{function}(): {label} must be a unicode character, not a string of length {n}" for a str of
// any other length and "{function}() {label} must be a unicode character, not {type}" for any
// other value; the label is "argument 1" when `numbered`, else "argument".
std::expected<char32_t, RunError> unicode_char_argument(std::string_view function, const Value& value, bool numbered,
                                                        VM& vm);

}  // namespace orvik
