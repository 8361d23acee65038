#include "yarl_diagnostics/environment.h"

#include <cstdlib>

#include "yarl_diagnostics/text.h"

namespace yarl::diagnostics {

namespace {

class ProcessEnvironment final : public Environment {
  public:
    std::optional<std::string> var(std::string_view name) const override {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
        return std::string(value);
    }
};

// A signed 32-bit decimal: an optional sign, then digits only, without overflow.
std::optional<int32_t> parse_i32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<int32_t>(value);
}

bool equals_any(std::string_view value, std::initializer_list<std::string_view> words) {
    for (std::string_view word : words) {
        if (value == word) return true;
    }
    return false;
}

}  // namespace

const Environment& process_environment() {
    static const ProcessEnvironment environment;
    return environment;
}

std::optional<std::string> MapEnvironment::var(std::string_view name) const {
    auto it = vars_.find(name);
    if (it == vars_.end() || !is_valid_utf8(it->second)) return std::nullopt;
    return it->second;
}

bool terminal_supports_links(const Environment& environment) {
    if (auto force = environment.var("FORCE_HYPERLINK")) {
        return trim_white_space(*force) != "0";
    }
    if (environment.var("DOMTERM")) return true;
    if (auto vte = environment.var("VTE_VERSION")) {
        if (auto version = parse_i32(*vte); version && *version >= 5000) return true;
    }
    if (auto program = environment.var("TERM_PROGRAM")) {
        if (equals_any(*program,
                       {"zed", "Hyper", "vscode", "WezTerm", "ghostty", "iTerm.app", "terminology"}))
            return true;
    }
    if (auto term = environment.var("TERM")) {
        if (equals_any(*term, {"alacritty", "alacritty-direct", "xterm-kitty"})) return true;
    }
    if (auto colorterm = environment.var("COLORTERM")) {
        if (*colorterm == "xfce4-terminal") return true;
    }
    if (environment.var("WT_SESSION")) return true;
    if (environment.var("KONSOLE_VERSION")) return true;
    return false;
}

}  // namespace yarl::diagnostics
