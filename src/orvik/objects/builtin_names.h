// The builtin names of builtin types: the types a program reaches by a bare name (`int`, `map`,
// `ValueError`), each under its type name except the iterator type, reached as `iter`.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "orvik/objects/builtin_type.h"

namespace orvik {

struct BuiltinNameEntry {
    std::string_view name;
    Type type;
};

// The index of the builtin names, sorted by their bytes.
std::span<const BuiltinNameEntry> builtin_name_index();

// The builtin type whose builtin name is exactly `name`, if any.
std::optional<Type> builtin_type_by_name(std::string_view name);

}  // namespace orvik
