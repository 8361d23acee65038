// The translation of Python's regular-expression syntax into the engine text of the backtracking
// engine (engine.h): one left-to-right pass over the pattern's code points with one token of
// lookahead, writing the output as it parses and computing each item's width for the look-behind
// rules. Syntax errors are re.PatternError with CPython's texts and positions ("... at position
// P", with the line and column for a pattern of several lines); the flag conflicts are
// ValueError and an oversized repeat count OverflowError.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "orvik/errors/run_error.h"

namespace orvik {

inline constexpr uint32_t kReIgnoreCase = 2;
inline constexpr uint32_t kReLocale = 4;
inline constexpr uint32_t kReMultiline = 8;
inline constexpr uint32_t kReDotAll = 16;
inline constexpr uint32_t kReUnicode = 32;
inline constexpr uint32_t kReVerbose = 64;
inline constexpr uint32_t kReAscii = 256;

struct PatternTranslation {
    std::string text;
    // The flags argument with the global inline flags added: ASCII there makes the whole program's
    // classes ASCII ones (a scoped "(?a:...)" is written as such for the engine).
    uint32_t flags = 0;
};

std::expected<PatternTranslation, RunError> translate_pattern(std::string_view pattern, uint32_t flags);

// The re.PatternError of `message` at code-point `position` of `pattern` (given as code points).
RunError pattern_error_at(size_t position, std::string_view message, std::u32string_view pattern);

}  // namespace orvik
