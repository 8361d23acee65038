// Terminal styling of the text formats, in the snippet renderer's `Style`: a styled text is the
// style's opening sequence, the text and the reset ESC "[0m"; a plain style writes the bare text,
// so output with colours off holds no escape sequence.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "yarl_annotate_snippets/style.h"

namespace yarl::diagnostics {

using yarl::annotate_snippets::AnsiColor;
using yarl::annotate_snippets::Style;

// `style`, or the plain style with colours off.
inline Style when_colored(Style style, bool color) { return color ? style : Style{}; }

// Appends `text` in `style`.
void append_styled(std::string& out, const Style& style, std::string_view text);

// The terminal hyperlink around `text`: ESC "]8;;" url ESC "\" text ESC "]8;;" ESC "\"; the bare
// text without a url.
void append_linked(std::string& out, const std::optional<std::string_view>& url,
                   std::string_view text);

}  // namespace yarl::diagnostics
