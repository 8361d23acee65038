// Python whitespace: the space, the tab and the form feed. Line breaks are not whitespace here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "yarl_text_size/text_size.h"

namespace yarl::trivia {

constexpr bool is_python_whitespace(char32_t c) { return c == ' ' || c == '\t' || c == '\f'; }

// The whitespace between the start of the offset's line and the offset; none when anything
// else stands there.
std::optional<std::string_view> leading_indentation(TextSize offset, std::string_view text);

// Without leading and trailing Python whitespace.
std::string_view trim_python_whitespace(std::string_view text);

// The text with `prefix` in front of every line; a blank line gets the prefix without its
// trailing whitespace. An empty prefix gives the text itself (no copy).
std::variant<std::string_view, std::string> indent_lines(std::string_view text, std::string_view prefix);

}  // namespace yarl::trivia
