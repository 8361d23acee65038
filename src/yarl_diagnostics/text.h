// Text helpers of the output formats.
#pragma once

#include <string>
#include <string_view>

namespace yarl::diagnostics {

bool is_valid_utf8(std::string_view text);

// `text` without leading and trailing Unicode white space.
std::string_view trim_white_space(std::string_view text);

// Empty, or nothing but Unicode white space (line breaks included).
bool is_blank(std::string_view text);

// The text as the snippet renderer draws a text it owns, and as the line formats write messages
// of checked code, so that no control character of fed code reaches a terminal or a CI log:
// U+0000..U+001F other than the tab and the line feed become their control pictures (U+2400 plus
// the code), U+007F becomes U+2421, a tab becomes four spaces, U+200D is removed and the
// direction controls U+202A..U+202E and U+2066..U+2069 become U+FFFD.
std::string printable_text(std::string_view text);

}  // namespace yarl::diagnostics
