// The str methods' Unicode character types (the generated table of the ucd component): the
// classification predicates, the full case mappings with the final-sigma rule, and Python
// whitespace trimming of UTF-8 text; plus the two-digit date and time fields the TOML reader
// checks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvik/runtime/resource.h"

namespace orvik {

// U+0009-U+000D, U+001C-U+001F, U+0020, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029,
// U+202F, U+205F and U+3000 (str.isspace).
bool is_python_whitespace(char32_t c);

// What the first byte of a UTF-8 character says of it as whitespace: `kNotSpace` for every
// character that starts with the byte (the other ASCII characters and the lead bytes of no
// whitespace character; continuation bytes too, which lie inside a character), `kAsciiSpace`,
// or `kMaybeSpace` for the lead bytes 0xC2, 0xE1, 0xE2 and 0xE3, whose character must be decoded.
enum WhitespaceByte : uint8_t { kNotSpace = 0, kAsciiSpace = 1, kMaybeSpace = 2 };
extern const std::array<uint8_t, 256> kWhitespaceByte;

// Sub-slices of `text` (never copies).
std::string_view strip_whitespace(std::string_view text);
std::string_view lstrip_whitespace(std::string_view text);
std::string_view rstrip_whitespace(std::string_view text);

// The str predicates over a UTF-8 text; all but isprintable are false for the empty text.
bool text_isalnum(std::string_view text);
bool text_isalpha(std::string_view text);
bool text_isdecimal(std::string_view text);
bool text_isdigit(std::string_view text);
bool text_isnumeric(std::string_view text);
bool text_isspace(std::string_view text);
bool text_isprintable(std::string_view text);
bool text_islower(std::string_view text);
bool text_isupper(std::string_view text);
bool text_istitle(std::string_view text);
bool text_isidentifier(std::string_view text);

enum class CaseOp : uint8_t { Upper, Lower, Casefold, Swapcase, Capitalize, Title };

// The text of str.upper() and its siblings: full case mappings, the final-sigma rule wherever a
// character is lowercased. Texts over 100,000 bytes (ASCII) or of 8,334 bytes or more (the
// general road) are checked against the memory limit as the output grows; a tracker of null
// skips the checks.
std::expected<std::string, ResourceError> text_case(CaseOp op, std::string_view text, const ResourceTracker* tracker);

// The same mapping of the ASCII bytes [in, in + n) written at `out` (n bytes: every ASCII
// mapping is one byte to one byte).
void ascii_text_case(CaseOp op, const char* in, char* out, size_t n);

// Appends the lowercase form of the character `c` at byte `pos` of `text` to `out`: U+03A3
// becomes final sigma at the end of a word (a cased letter before it, none after it, passing
// over case-ignorable characters).
void push_lower_char(std::string& out, std::string_view text, size_t pos, char32_t c);

// The two digits at `pos` and `pos + 1` as a number, when both are ASCII digits inside the text
// and the field lies in the reader's range: minute or second 00-59, day 01-31, hour 00-23.
std::optional<uint8_t> read_two_digit_minute(std::string_view text, size_t pos);
std::optional<uint8_t> read_two_digit_day(std::string_view text, size_t pos);
std::optional<uint8_t> read_two_digit_hour(std::string_view text, size_t pos);

}  // namespace orvik
