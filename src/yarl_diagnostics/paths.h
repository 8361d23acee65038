// Path texts as the output formats shorten them. Paths are POSIX: "/" is the root and the only
// separator; repeated separators and "." components (other than a leading one) are not
// components.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace yarl::diagnostics {

// The rest of `path` after `base` when `base` is a leading part of it, compared component by
// component ("/src/a.py" after "/src" is "a.py"); none otherwise.
std::optional<std::string_view> strip_path_prefix(std::string_view path, std::string_view base);

// `path` relative to `base` ("../src/main.py" from a sibling folder). An absolute path from a
// relative base is the path itself; none when no relative form exists: a relative path from an
// absolute base, or a ".." in the base where the two first differ.
std::optional<std::string> relative_path_from(std::string_view path, std::string_view base);

}  // namespace yarl::diagnostics
