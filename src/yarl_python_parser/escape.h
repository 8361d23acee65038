// Decoding the content of string, bytes, f-string and t-string literals: escape sequences,
// doubled braces, raw strings.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "yarl_python_parser/lexical_error.h"

namespace yarl::parser {

// What one escape sequence contributes to the value.
struct EscapeOutcome {
    enum class Kind : uint8_t {
        Char,              // the character (for bytes: its low eight bits)
        KeepBackslash,     // a backslash, then the character unchanged
        LineContinuation,  // nothing
    };
    Kind kind = Kind::Char;
    char32_t character = 0;

    bool operator==(const EscapeOutcome&) const = default;
};

// The state over one literal's content: `cursor` stands just after a backslash on entry.
struct EscapeParser {
    std::string_view source;  // the content between the quotes
    size_t cursor = 0;
    uint32_t offset = 0;      // the source offset of the content's first byte
    bool bytes = false;       // a bytes literal (\u, \U and \N are kept as written)

    // Decodes one escape sequence and moves the cursor past it.
    std::expected<EscapeOutcome, LexicalError> parse_escaped_char();
    // Exactly `digits` hexadecimal digits; surrogates become U+FFFD.
    std::expected<char32_t, LexicalError> parse_hex_escape(int digits);

private:
    TextSize at(size_t index) const { return TextSize(offset + static_cast<uint32_t>(index)); }
    std::expected<EscapeOutcome, LexicalError> parse_named_char();
};

// Decodes the content of a plain string or bytes literal (not raw) into `out`, which is
// cleared first. For bytes, characters are appended as their low eight bits.
std::expected<void, LexicalError> decode_escaped_content(std::string_view content, uint32_t offset,
                                                         bool bytes, std::string& out);

// Decodes the text of one literal element of an f-string or t-string into `out`: doubled
// braces become one, escape sequences are decoded unless the string is raw. Returns false
// (with `out` untouched) when the text holds nothing to decode and is its own value.
std::expected<bool, LexicalError> decode_literal_text(std::string_view text, uint32_t offset,
                                                      bool raw, std::string& out);

}  // namespace yarl::parser
