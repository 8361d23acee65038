#include "yarl_diagnostics/style.h"

namespace yarl::diagnostics {

void append_styled(std::string& out, const Style& style, std::string_view text) {
    style.append_start(out);
    out += text;
    style.append_reset(out);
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
