#include "yarl_text_size/text_size.h"

#include <fmt/format.h>

namespace yarl {

std::string to_debug_string(TextRange range) {
    return fmt::format("{}..{}", range.start().raw, range.end().raw);
}

}  // namespace yarl
