// Shell-style patterns without the regular-expression engine: a pattern's code points become a
// list of tokens (`translate_glob`), names are matched against the tokens with one backtracking
// point (`match_glob_tokens`), and token runs are written as regular-expression text for
// fnmatch.translate (`glob_tokens_to_regex`, `glob_translate_text`). Patterns and names are code
// points: a str gives its characters, a bytes object one code point (0-255) per byte.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "orvik/runtime/resource.h"

namespace orvik {

namespace glob_token {
// One code point, matched exactly.
struct Literal {
    char32_t c;
};
// "?": any one code point.
struct AnyChar {};
// "*": any run of code points, the empty run included. Never two in a row.
struct Star {};
// A bracket expression that can match nothing.
struct EmptySet {};
// A negated bracket expression with no members: any one code point.
struct NegatedEmpty {};
// A bracket expression with members.
struct Set {
    std::vector<char32_t> members;
    std::vector<std::pair<char32_t, char32_t>> ranges;  // inclusive
    std::string class_text;  // the regular-expression class body (UTF-8, no brackets)
    bool negated = false;
};
}  // namespace glob_token

using GlobToken = std::variant<glob_token::Literal, glob_token::AnyChar, glob_token::Star, glob_token::EmptySet,
                               glob_token::NegatedEmpty, glob_token::Set>;

// The tokens of a pattern.
std::vector<GlobToken> translate_glob(const std::u32string& pattern);

// Whether the whole name matches. The run's time limit is checked before every 64th step;
// a passed limit ends the match with its error.
std::expected<bool, ResourceError> match_glob_tokens(const std::vector<GlobToken>& tokens, const std::u32string& name,
                                                     ResourceTracker& tracker);

// Appends the regular-expression text of a run of tokens that holds no star.
void glob_tokens_to_regex(std::string& out, const GlobToken* first, const GlobToken* last);

// fnmatch.translate's text: "(?s:" ... ")\z", each star an atomic lazy group before the text
// that follows it, or ".*" when that text reaches the end.
std::string glob_translate_text(const std::vector<GlobToken>& tokens);

}  // namespace orvik
