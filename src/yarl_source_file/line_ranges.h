// Line boundaries around an offset, found in the text itself. Every operation first checks that
// the offset lies within the text on a character boundary, and stops the worker otherwise.
#pragma once

#include <string_view>

#include "yarl_text_size/text_size.h"

namespace yarl::source_file {

// Just after the last '\n' or '\r' before `offset`. With none: 3 when the text begins with a
// byte-order mark and the offset is past it (the mark belongs to no line), else 0.
TextSize start_of_line(std::string_view text, TextSize offset);
// The first '\n' or '\r' at or after `offset`, or the text's length.
TextSize end_of_line(std::string_view text, TextSize offset);
// Just past that break ("\r\n" is one break of two bytes), or the text's length.
TextSize end_of_line_with_break(std::string_view text, TextSize offset);
// The line holding `offset`, without its break.
std::string_view line_text(std::string_view text, TextSize offset);
// Whether the range holds a '\n' or a '\r'.
bool has_line_break(std::string_view text, TextRange range);

}  // namespace yarl::source_file
