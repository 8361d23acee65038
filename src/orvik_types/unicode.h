// Unicode properties the host-facing text forms need: the general category (which characters
// repr escapes), the identifier classes, and the single-character case mappings; plus UTF-8
// decoding and encoding. Tables are generated from the Unicode Character Database 16.0.0, the
// version of the interpreter's unicodedata module (scripts/gen/unicode_tables.py).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvik::types {

enum class GeneralCategory : uint8_t {
    Cn, Lu, Ll, Lt, Lm, Lo, Mn, Mc, Me, Nd, Nl, No, Pc, Pd, Ps,
    Pe, Pi, Pf, Po, Sm, Sc, Sk, So, Zs, Zl, Zp, Cc, Cf, Cs, Co,
};

GeneralCategory general_category(char32_t c);
bool is_xid_start(char32_t c);
bool is_xid_continue(char32_t c);

// Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs: the characters Python's repr shows as escapes (apart from
// the space, which callers treat first).
bool is_repr_nonprintable(char32_t c);

// The character's lower-case (upper-case) form when that form is one character, else `c`.
char32_t simple_lower(char32_t c);
char32_t simple_upper(char32_t c);

// Decodes the character at `pos` and moves `pos` past it; nothing (and `pos` unchanged) for
// ill-formed UTF-8.
std::optional<char32_t> decode_utf8(std::string_view text, size_t& pos);
// Decodes a text known to be valid UTF-8 (texts of the graph and of the interpreter are).
char32_t decode_utf8_valid(std::string_view text, size_t& pos);
bool is_valid_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t c);

}  // namespace orvik::types
