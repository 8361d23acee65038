// The dataclass form of an instance, for the generated __repr__ called as a method.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "orvik/errors/run_error.h"
#include "orvik/value/value.h"

namespace orvik {

class VM;

// Name(field=value, ...) of an instance for the fields listed, written on the repr path in
// progress (an instance met again on it is "...").
std::expected<std::string, RunError> dataclass_repr_text(VM& vm, const Value& instance, const std::vector<StringId>& fields);

}  // namespace orvik
