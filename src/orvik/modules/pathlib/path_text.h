// The algebra of path texts that Path objects are made of: the normal form every Path holds,
// the join, the components, the name and its suffixes, the parent and pattern matching. Plain
// text in, plain text out; POSIX paths only ("/" the one separator, no drive).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "orvik/runtime/resource.h"

namespace orvik {

// The normal form: backslashes become "/"; empty and "." components dropped, ".." kept; no
// trailing "/"; one leading "/" for an absolute text; "." for nothing at all.
std::string normalize_path_text(std::string_view text);
// `other` alone when it is absolute, else `base` and `other` joined by one "/", normalised.
std::string join_path(std::string_view base, std::string_view other);

// "/" first for an absolute text, then the non-empty pieces between slashes; none for "" and ".".
std::vector<std::string_view> path_components(std::string_view text);

// The final component ("" for "." and "/").
std::string_view path_name(std::string_view text);
// Where the suffix of a name begins, or npos: the last dot, unless only dots come before it.
size_t path_suffix_at(std::string_view name);
std::string_view path_suffix(std::string_view text);
std::string_view path_stem(std::string_view text);
std::vector<std::string_view> path_suffixes(std::string_view text);
// The text before the last "/" ("/" when that is the first character, "." without a slash);
// "/" for "/". Not normalised.
std::string_view path_parent_text(std::string_view text);

// Path.match: the pattern's components against the path's from the right, name patterns for
// the components that are not "/". `pattern` must not be empty (the caller refuses it).
std::expected<bool, ResourceError> path_matches(std::string_view text, std::string_view pattern, bool case_sensitive,
                                                ResourceTracker& tracker);

}  // namespace orvik
