// Fixed facts about Python's own names: keywords, private-name mangling, the deprecated
// `typing` aliases, the version each builtin appeared in, and the interpreter's built-in
// standard-library modules per minor version. Pure lookups over static tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zu::resolver {

// One of the 35 keywords (soft keywords are not).
bool is_keyword(std::string_view text);
// Longer than one byte, starts with "__", does not end with "__".
bool is_mangled_private_name(std::string_view name);

struct TypingAliasReplacement {
    std::string_view module;  // empty for the builtins
    std::string_view name;
    bool operator==(const TypingAliasReplacement&) const = default;
};
// The class a deprecated alias of `typing` or `typing_extensions` stands for.
std::optional<TypingAliasReplacement> typing_alias_replacement(std::string_view module, std::string_view name);

// The minor version of Python 3 in which `name` became a builtin (0: every supported version).
std::optional<uint8_t> builtin_added_in_version(std::string_view name);

// Whether `name` is one of the interpreter's built-in standard-library modules in Python 3.`minor`.
bool is_known_stdlib_module(uint8_t minor, std::string_view name);

}  // namespace zu::resolver
