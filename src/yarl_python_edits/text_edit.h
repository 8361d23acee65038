// One edit of a source text: a replacement text (or none, to delete) over a range. An
// insertion has an empty range.
#pragma once

#include <optional>
#include <string>

#include "yarl_text_size/text_size.h"

namespace yarl::edits {

struct TextEdit {
    std::optional<std::string> content;
    TextRange range;

    static TextEdit insertion(std::string content, TextSize at) {
        return TextEdit{std::move(content), TextRange::empty(at)};
    }
    bool is_insertion() const { return range.is_empty(); }
    // The text with the edit applied.
    std::string apply(std::string_view source) const {
        std::string out(source.substr(0, range.start().raw));
        if (content) out += *content;
        out += source.substr(range.end().raw);
        return out;
    }
    bool operator==(const TextEdit&) const = default;
};

}  // namespace yarl::edits
