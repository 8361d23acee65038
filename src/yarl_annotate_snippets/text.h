// The text rules every drawing step uses: control pictures, display widths and line-number
// texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace yarl::annotate_snippets {

// A text that is either borrowed unchanged or owned after a change.
class ReplacedText {
public:
    explicit ReplacedText(std::string_view text) : view_(text) {}
    explicit ReplacedText(std::string owned) : owned_(std::move(owned)), view_(owned_), is_owned_(true) {}
    ReplacedText(const ReplacedText&) = delete;
    ReplacedText& operator=(const ReplacedText&) = delete;
    ReplacedText(ReplacedText&& other) noexcept { *this = std::move(other); }
    ReplacedText& operator=(ReplacedText&& other) noexcept {
        is_owned_ = other.is_owned_;
        if (is_owned_) {
            owned_ = std::move(other.owned_);
            view_ = owned_;
        } else {
            view_ = other.view_;
        }
        return *this;
    }
    std::string_view view() const { return view_; }

private:
    std::string owned_;
    std::string_view view_;
    bool is_owned_ = false;
};

// The text with U+0000–U+0008 and U+000B–U+001F as their control pictures (U+2400 + code),
// a tab as four spaces, U+007F as "␡", U+200D removed and the bidirectional controls
// (U+202A–U+202E, U+2066–U+2069) as U+FFFD; line feeds and every other character kept. A text
// with none of these is returned borrowed.
ReplacedText replace_controls(std::string_view text);

// Display columns of one character: a tab 4, every code point below U+00A0 and each
// bidirectional control 1, anything else its Unicode display width (0, 1 or 2).
uint64_t char_width(char32_t c);
uint64_t text_width(std::string_view text);

// Decimal digits of n (1 for 0 to 9, up to 20).
uint64_t number_width(uint64_t n);

// Decodes the character at text[i] and advances i.
char32_t next_char(std::string_view text, size_t& i);

// Unicode White_Space.
bool is_white_space(char32_t c);

}  // namespace yarl::annotate_snippets
