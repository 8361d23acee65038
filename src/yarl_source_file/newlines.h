// The lines of a text, each with its break and the offset of its first byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "yarl_text_size/text_size.h"

namespace yarl::source_file {

struct TextLine {
    std::string_view text;  // with its line break
    TextSize start;

    TextRange range() const { return TextRange(start, start + TextSize::of(text)); }
    TextRange range_without_break() const;
};

// "\r\n", "\n" or "\r" removed once from the end.
std::string_view strip_line_break(std::string_view line);
inline std::string_view strip_line_break(const TextLine& line) { return strip_line_break(line.text); }

class LineIter {
public:
    // Lines of `text`, whose first byte is at `offset`; a text ending with a break has no empty
    // last line.
    static LineIter starting_at(std::string_view text, TextSize offset);

    std::optional<TextLine> next();

    // For range-for.
    struct Sentinel {};
    class Iterator {
    public:
        explicit Iterator(LineIter* it) : it_(it), current_(it->next()) {}
        const TextLine& operator*() const { return *current_; }
        Iterator& operator++() {
            current_ = it_->next();
            return *this;
        }
        bool operator!=(Sentinel) const { return current_.has_value(); }

    private:
        LineIter* it_;
        std::optional<TextLine> current_;
    };
    Iterator begin() { return Iterator(this); }
    Sentinel end() { return {}; }

private:
    LineIter(std::string_view rest, uint32_t offset) : rest_(rest), offset_(offset) {}
    std::string_view rest_;
    uint32_t offset_;
};

}  // namespace yarl::source_file
