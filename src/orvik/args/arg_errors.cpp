#include "orvik/args/arg_errors.h"

#include <fmt/format.h>

namespace orvik {

RunError type_error_no_args(std::string_view name, uint64_t given) {
    return RunError::exc(ExcType::TypeError, fmt::format("{}() takes no arguments ({} given)", name, given));
}

RunError type_error_takes_at_least(std::string_view name, uint64_t min, uint64_t given) {
    return RunError::exc(ExcType::TypeError, fmt::format("{}() takes at least {} argument{} ({} given)", name, min,
                                                         min == 1 ? "" : "s", given));
}

RunError type_error_function_at_most_positional(uint64_t max, uint64_t given) {
    return RunError::exc(ExcType::TypeError,
                         fmt::format("function takes at most {} positional arguments ({} given)", max, given));
}

RunError type_error_keywords_must_be_strings() {
    return RunError::exc(ExcType::TypeError, "keywords must be strings");
}

RunError attribute_error_no_attribute(std::string_view type_name, std::string_view attribute) {
    return RunError::exc(ExcType::AttributeError,
                         fmt::format("'{}' object has no attribute '{}'", type_name, attribute));
}

RunError type_error_returned_non_int(std::string_view method, std::string_view type_name) {
    return RunError::exc(ExcType::TypeError, fmt::format("{} returned non-int (type {})", method, type_name));
}

RunError type_error_returned_non_string(std::string_view method, std::string_view type_name) {
    return RunError::exc(ExcType::TypeError, fmt::format("{} returned non-string (type {})", method, type_name));
}

}  // namespace orvik
