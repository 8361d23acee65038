// pathlib's Path objects ("PosixPath"): the constructor, the attributes, the methods (local
// ones computed here, the others as operating-system calls), repr, equality, ordering, hashing
// and the "/" operator.
#pragma once

#include <compare>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvik/bytecode/vm/vm.h"

namespace orvik {

// A new Path holding `text`, which must already be in normal form.
Value new_path_value(VM& vm, std::string text);
// The text of a Path value; none for other values.
std::optional<std::string_view> path_object_text(const Value& v);

// Path(*args).
CallOutcome path_new(VM& vm, ArgValues&& args);
// Path.cwd() called on the class.
CallOutcome path_class_method(VM& vm, std::string_view name, ArgValues&& args);
// An attribute read of a Path (name, stem, suffix, suffixes, parent, parts, anchor, root,
// drive); AttributeError for any other name.
std::expected<Value, RunError> path_getattr(VM& vm, const Value& path, std::string_view name);
// A method call on a Path.
CallOutcome call_path_method(VM& vm, const Value& path, std::string_view name, ArgValues&& args);

// "PosixPath('...')".
std::string path_repr(std::string_view text);
// Path / other and other / Path: none when the other side has no path text.
std::optional<Value> path_truediv(VM& vm, const Value& lhs, const Value& rhs);
// Paths order by their components (each compared as text), a shorter list first; none unless
// both are Paths.
std::optional<std::strong_ordering> path_order(const Value& a, const Value& b);

}  // namespace orvik
