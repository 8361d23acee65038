// The str-or-bytes arguments of the fnmatch functions as code points: a str gives its
// characters, a bytes object one code point (0-255) per byte, so that names and patterns of both
// kinds go to one matcher. Each conversion refuses other values with its own text.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

struct FnmatchText {
    std::u32string code_points;
    bool is_bytes = false;
};

// A str or a bytes object; nothing for any other value.
std::optional<FnmatchText> code_points_of_str_or_bytes(VM& vm, const Value& value);
// A pattern: TypeError "object of type '{}' has no len()" for other values.
std::expected<FnmatchText, RunError> fnmatch_pattern_text(VM& vm, const Value& value);
// A name of fnmatchcase and filter: TypeError "expected string or bytes-like object, got '{}'".
std::expected<FnmatchText, RunError> fnmatch_name_text(VM& vm, const Value& value);
// A name or pattern of fnmatch, or filter's pattern: a str, a path object (its text) or bytes;
// TypeError "expected str, bytes or os.PathLike object, not {}".
std::expected<FnmatchText, RunError> fnmatch_path_text(VM& vm, const Value& value);

// The pairing rule: a bytes name needs a bytes pattern and a str name a str pattern.
std::optional<RunError> fnmatch_kind_mismatch(const FnmatchText& name, const FnmatchText& pattern);

}  // namespace orvik
