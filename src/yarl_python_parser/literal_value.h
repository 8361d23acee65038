// Reading number literals back from their source text.
#pragma once

#include <optional>
#include <string_view>

namespace yarl::parser {

// The nearest double to a decimal literal without underscores ("1.5", "1e400", "3."),
// correctly rounded; a value too large to represent is infinity and one too small is zero.
// Nothing when the text is not a decimal literal.
std::optional<double> parse_decimal_float(std::string_view text);

}  // namespace yarl::parser
