// Lines of a source text. A line ends at "\n", at "\r\n" (one terminator of two bytes) or at a
// "\r" not followed by "\n"; the last line may have no terminator.
#pragma once

#include <string_view>

#include "yarl_text_size/text_size.h"

namespace yarl::source_file {

// The text of the line that holds `offset`, without its terminator. A UTF-8 byte-order mark at
// the start of the text is not part of the first line.
std::string_view line_text_at(std::string_view source, TextSize offset);

// The offset just past the terminator of the line that holds `offset`: the start of the next
// line, or the text's length for the last line. The offset must lie on a character boundary.
TextSize full_line_end_at(std::string_view source, TextSize offset);

}  // namespace yarl::source_file
