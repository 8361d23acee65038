// Python whitespace trimming of UTF-8 text (str.strip, lstrip and rstrip without arguments), and
// the two-digit date and time fields the TOML reader checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvik {

// U+0009-U+000D, U+001C-U+001F, U+0020, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029,
// U+202F, U+205F and U+3000.
bool is_python_whitespace(char32_t c);

// Sub-slices of `text` (never copies).
std::string_view strip_whitespace(std::string_view text);
std::string_view lstrip_whitespace(std::string_view text);
std::string_view rstrip_whitespace(std::string_view text);

// The two digits at `pos` and `pos + 1` as a number, when both are ASCII digits inside the text
// and the field lies in the reader's range: minute or second 00-59, day 01-31, hour 00-23.
std::optional<uint8_t> read_two_digit_minute(std::string_view text, size_t pos);
std::optional<uint8_t> read_two_digit_day(std::string_view text, size_t pos);
std::optional<uint8_t> read_two_digit_hour(std::string_view text, size_t pos);

}  // namespace orvik
