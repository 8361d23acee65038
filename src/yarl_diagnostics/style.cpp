#include "yarl_diagnostics/style.h"

#include <fmt/format.h>

namespace yarl::diagnostics {

std::string Style::opening() const {
    std::string out;
    if (bold) out += "\x1b[1m";
    if (color) {
        int index = static_cast<int>(*color);
        int code = index < 8 ? 30 + index : 90 + (index - 8);
        out += fmt::format("\x1b[{}m", code);
    }
    return out;
}

void append_styled(std::string& out, Style style, std::string_view text) {
    if (style.is_plain()) {
        out += text;
        return;
    }
    out += style.opening();
    out += text;
    out += kStyleReset;
}

void append_linked(std::string& out, const std::optional<std::string_view>& url,
                   std::string_view text) {
    if (!url) {
        out += text;
        return;
    }
    out += "\x1b]8;;";
    out += *url;
    out += "\x1b\\";
    out += text;
    out += "\x1b]8;;\x1b\\";
}

}  // namespace yarl::diagnostics
