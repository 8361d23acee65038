// Unicode character names for `\N{name}` escapes: every name and alias of Unicode 17.0, and
// the names formed by rule for Hangul syllables and CJK unified ideographs. Lookups ignore
// the case of ASCII letters and allocate nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace yarl::unicode_names2 {

// The character a name (or alias) stands for; nothing for a name of no character.
std::optional<char32_t> character_by_name(std::string_view name);
// The character of an alias, given in upper case.
std::optional<char32_t> character_by_alias(std::string_view upper_name);
// The name of a character ("LATIN CAPITAL LETTER A"); nothing when it has none.
std::optional<std::string> character_name(char32_t code_point);

// For checks of the tables: the number of stored names, of words and of aliases.
struct TableSizes {
    uint32_t stored_names;
    uint32_t words;
    uint32_t aliases;
};
TableSizes table_sizes();

}  // namespace yarl::unicode_names2
