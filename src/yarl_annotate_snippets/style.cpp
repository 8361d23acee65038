#include "yarl_annotate_snippets/style.h"

#include <fmt/format.h>

namespace yarl::annotate_snippets {
namespace {

// base: 30 for a foreground, 40 for a background; the bright colours are base + 60.
void append_color(std::string& out, const Color& color, int base) {
    switch (color.kind) {
        case Color::Kind::Ansi:
            if (base == 58) {
                // The underline colour has no sixteen-colour form: the same colours by index.
                fmt::format_to(std::back_inserter(out), "\x1b[58;5;{}m", color.value);
            } else if (color.value < 8) {
                fmt::format_to(std::back_inserter(out), "\x1b[{}m", base + color.value);
            } else {
                fmt::format_to(std::back_inserter(out), "\x1b[{}m", base + 60 + color.value - 8);
            }
            return;
        case Color::Kind::Indexed:
            fmt::format_to(std::back_inserter(out), "\x1b[{};5;{}m", base == 58 ? 58 : base + 8,
                           color.value);
            return;
        case Color::Kind::Rgb:
            fmt::format_to(std::back_inserter(out), "\x1b[{};2;{};{};{}m",
                           base == 58 ? 58 : base + 8, color.value, color.green, color.blue);
            return;
    }
}

}  // namespace

void Style::append_start(std::string& out) const {
    if (is_plain()) return;
    static constexpr std::string_view kEffects[] = {
        "\x1b[1m", "\x1b[2m", "\x1b[3m", "\x1b[4m", "\x1b[21m", "\x1b[4:3m",
        "\x1b[4:4m", "\x1b[4:5m", "\x1b[5m", "\x1b[7m", "\x1b[8m", "\x1b[9m",
    };
    for (size_t bit = 0; bit < std::size(kEffects); ++bit) {
        if (effects & (1u << bit)) out.append(kEffects[bit]);
    }
    if (foreground) append_color(out, *foreground, 30);
    if (background) append_color(out, *background, 40);
    if (underline) append_color(out, *underline, 58);
}

void Style::append_reset(std::string& out) const {
    if (!is_plain()) out.append("\x1b[0m");
}

}  // namespace yarl::annotate_snippets
