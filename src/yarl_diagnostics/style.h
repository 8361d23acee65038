// Terminal styles of the text formats: a foreground colour from the sixteen ANSI colours and a
// bold effect. A styled text is the style's opening sequence, the text and the reset ESC "[0m";
// a plain style writes the bare text, so output with colours off holds no escape sequence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace yarl::diagnostics {

enum class AnsiColor : uint8_t {
    Black,
    Red,
    Green,
    Yellow,
    Blue,
    Magenta,
    Cyan,
    White,
    BrightBlack,
    BrightRed,
    BrightGreen,
    BrightYellow,
    BrightBlue,
    BrightMagenta,
    BrightCyan,
    BrightWhite,
};

struct Style {
    std::optional<AnsiColor> color;
    bool bold = false;

    static constexpr Style plain() { return Style{}; }
    static constexpr Style of(AnsiColor color, bool bold = false) { return Style{color, bold}; }
    static constexpr Style bold_only() { return Style{std::nullopt, true}; }

    bool is_plain() const { return !color && !bold; }
    // Plain when `enabled` is false: every style is plain with colours off.
    Style when(bool enabled) const { return enabled ? *this : Style{}; }
    // The opening sequence: bold "\x1b[1m", then the colour ("\x1b[31m" .. "\x1b[97m").
    std::string opening() const;
};

inline constexpr std::string_view kStyleReset = "\x1b[0m";

// Appends `text` in `style`.
void append_styled(std::string& out, Style style, std::string_view text);

// The terminal hyperlink around `text`: ESC "]8;;" url ESC "\" text ESC "]8;;" ESC "\"; the bare
// text without a url.
void append_linked(std::string& out, const std::optional<std::string_view>& url,
                   std::string_view text);

}  // namespace yarl::diagnostics
