// Pieces of the translation of Python's regular-expression syntax into the pattern syntax of
// the backtracking engine: how one literal character is written, how a repetition count is read,
// and which inline-flag letters a flag set gives.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "orvik/errors/run_error.h"

namespace orvik {

// Appends one literal character: a code point that is no Unicode scalar value (a surrogate or
// beyond 0x10FFFF) as "[^\s\S]", which matches nothing; ASCII punctuation (any ASCII character
// but letters, digits and "_") as "\x{hex}" (a full stop is \x{2e}); everything else as UTF-8.
void write_pattern_char(std::string& out, uint32_t code_point);
// The same for a code point already known to be a scalar value.
void write_pattern_scalar(std::string& out, char32_t scalar);

// The count of a repetition in braces, from its digits as the parser isolated them (an optional
// leading "+"): OverflowError "the repetition number is too large" for a text that is no
// number, overflows, or is 4,294,967,295 or more.
std::expected<uint32_t, RunError> parse_repeat_count(std::string_view text);

// The flag bits of IGNORECASE (2), MULTILINE (8) and DOTALL (16) as inline-flag letters, in the
// order "ims"; no bit set gives the empty text.
std::string inline_flag_letters(uint32_t flags);

}  // namespace orvik
