// Terminal text styles: a foreground, background and underline colour and a set of effects,
// written as ANSI select-graphic-rendition sequences.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace yarl::annotate_snippets {

// The sixteen colours every ANSI terminal has; the bright ones are 8 to 15.
enum class AnsiColor : uint8_t {
    Black, Red, Green, Yellow, Blue, Magenta, Cyan, White,
    BrightBlack, BrightRed, BrightGreen, BrightYellow, BrightBlue, BrightMagenta, BrightCyan,
    BrightWhite,
};

struct Color {
    enum class Kind : uint8_t { Ansi, Indexed, Rgb };
    Kind kind = Kind::Ansi;
    uint8_t value = 0;  // the AnsiColor or the 256-colour index; the red part of an Rgb colour
    uint8_t green = 0;
    uint8_t blue = 0;

    static constexpr Color ansi(AnsiColor c) { return {Kind::Ansi, uint8_t(c), 0, 0}; }
    static constexpr Color indexed(uint8_t index) { return {Kind::Indexed, index, 0, 0}; }
    static constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b) { return {Kind::Rgb, r, g, b}; }
    friend constexpr bool operator==(const Color&, const Color&) = default;
};

// Bits of Style::effects, written in this order.
namespace Effect {
inline constexpr uint16_t Bold = 1 << 0;             // SGR 1
inline constexpr uint16_t Dimmed = 1 << 1;           // 2
inline constexpr uint16_t Italic = 1 << 2;           // 3
inline constexpr uint16_t Underline = 1 << 3;        // 4
inline constexpr uint16_t DoubleUnderline = 1 << 4;  // 21
inline constexpr uint16_t CurlyUnderline = 1 << 5;   // 4:3
inline constexpr uint16_t DottedUnderline = 1 << 6;  // 4:4
inline constexpr uint16_t DashedUnderline = 1 << 7;  // 4:5
inline constexpr uint16_t Blink = 1 << 8;            // 5
inline constexpr uint16_t Invert = 1 << 9;           // 7
inline constexpr uint16_t Hidden = 1 << 10;          // 8
inline constexpr uint16_t Strikethrough = 1 << 11;   // 9
}  // namespace Effect

struct Style {
    std::optional<Color> foreground;
    std::optional<Color> background;
    std::optional<Color> underline;
    uint16_t effects = 0;

    constexpr Style fg(AnsiColor c) const {
        Style s = *this;
        s.foreground = Color::ansi(c);
        return s;
    }
    constexpr Style bold() const {
        Style s = *this;
        s.effects |= Effect::Bold;
        return s;
    }
    // A style with no colour and no effect: its start and reset sequences are empty.
    constexpr bool is_plain() const {
        return !foreground && !background && !underline && effects == 0;
    }
    friend constexpr bool operator==(const Style&, const Style&) = default;

    // One sequence per effect in bit order ("\x1b[1m"), then the foreground ("\x1b[31m",
    // "\x1b[91m", "\x1b[38;5;Nm", "\x1b[38;2;R;G;Bm"), the background (40/100, 48) and the
    // underline colour (58); nothing for a plain style.
    void append_start(std::string& out) const;
    // "\x1b[0m", or nothing for a plain style.
    void append_reset(std::string& out) const;
};

}  // namespace yarl::annotate_snippets
