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

// Appends `text` as the snippet renderer draws a text it owns, so that no control character of
// fed code reaches a terminal or a CI log: control characters as their pictures, a tab as four
// spaces, line feeds kept (the renderer's `replace_controls`).
void append_printable(std::string& out, std::string_view text);

}  // namespace yarl::diagnostics
