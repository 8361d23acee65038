// The call machinery's own error texts (the shared builders are in exception_private.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "orvik/errors/exception_private.h"
#include "orvik/errors/run_error.h"

namespace orvik {

// TypeError "{}() takes no arguments ({} given)"
ORVIK_COLD RunError type_error_no_args(std::string_view name, uint64_t given);
// TypeError "{}() takes at least {} argument{} ({} given)"
ORVIK_COLD RunError type_error_takes_at_least(std::string_view name, uint64_t min, uint64_t given);
// TypeError "function takes at most {} positional arguments ({} given)"
ORVIK_COLD RunError type_error_function_at_most_positional(uint64_t max, uint64_t given);
// TypeError "keywords must be strings"
ORVIK_COLD RunError type_error_keywords_must_be_strings();
// AttributeError "'{}' object has no attribute '{}'"
ORVIK_COLD RunError attribute_error_no_attribute(std::string_view type_name, std::string_view attribute);
// TypeError "{} returned non-int (type {})" / "{} returned non-string (type {})"
ORVIK_COLD RunError type_error_returned_non_int(std::string_view method, std::string_view type_name);
ORVIK_COLD RunError type_error_returned_non_string(std::string_view method, std::string_view type_name);

}  // namespace orvik
